// The preview page names two browser plug-ins that a Linux desktop does not
// have: the Flash player, fed the FLV player movie "player" with the video's
// path in its vcastr_file parameter, and the Windows Media Player control.
// This script stands in for both with the browser's own media elements, which
// play the files through GStreamer. The page itself stays as the program
// writes it; only what the browser shows of it changes.
//
// The browser layer adds this script to every page it loads from a file and
// calls it with whether the page is one of the program's own page files
// (program-page.js): it acts only on those.
(function (isProgramPage) {
  "use strict";

  const FLASH_CLASS_ID = "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000";
  const MEDIA_PLAYER_CLASS_ID = "clsid:6bf52a52-394a-11d3-b153-00c04f79faa6";
  // The movie address of the FLV player: the movie, then the file to play.
  const MOVIE_PLAYER = /^player\?vcastr_file=/i;
  const AUDIO_ONLY = /\.(mp3|wma|m4a|ogg|oga|opus|aac|wav|flac)$/i;

  // The value of an object's param, its name compared as the controls do,
  // without regard to case; null when the object has no such param.
  function param(object, name) {
    for (const element of object.querySelectorAll("param")) {
      if ((element.getAttribute("name") || "").toLowerCase() === name.toLowerCase())
        return element.getAttribute("value");
    }
    return null;
  }

  // A file URL for a local path: every name of the path escaped, so that
  // blanks, "#", "?" and "%" in names stay part of them.
  function fileUrl(path) {
    return "file://" + path.split("/").map(encodeURIComponent).join("/");
  }

  // The address a control was given: a local path, a file URL that names one
  // ("file:///" followed by a path that itself starts with "/" gives four
  // slashes), or an address relative to the page.
  function mediaUrl(value) {
    if (/^file:/i.test(value)) return fileUrl(value.replace(/^file:\/*/i, "/"));
    if (value.startsWith("/")) return fileUrl(value);
    return new URL(value, location.href).href;
  }

  // The controls' true values: -1 and 1, as a number or as "true".
  function isTrue(value) {
    return value !== null && /^(-1|1|true)$/i.test(value.trim());
  }

  function mediaElement(tag, source, width, height) {
    const media = document.createElement(tag);
    media.controls = true;
    media.preload = "auto";
    media.src = source;
    if (width) media.setAttribute("width", width);
    if (height) media.setAttribute("height", height);
    return media;
  }

  // The FLV player: the video its vcastr_file names, at the movie's size.
  // The player starts the video by itself.
  function movieFromPlayer(element, movie) {
    const video = mediaElement("video", mediaUrl(movie.replace(MOVIE_PLAYER, "")),
                               element.getAttribute("width"), element.getAttribute("height"));
    video.autoplay = true;
    return video;
  }

  // The Windows Media Player control: audio or video by the file's type,
  // started and at the volume (0 to 100) that its params say.
  function mediaFromControl(object, url) {
    const tag = AUDIO_ONLY.test(url) ? "audio" : "video";
    const media = mediaElement(tag, mediaUrl(url), object.getAttribute("width"), object.getAttribute("height"));
    media.autoplay = isTrue(param(object, "autostart"));
    const volume = Number(param(object, "volume"));
    if (param(object, "volume") !== null && Number.isFinite(volume))
      media.volume = Math.min(Math.max(volume, 0), 100) / 100;
    return media;
  }

  function standIn() {
    for (const object of document.querySelectorAll("object")) {
      const classId = (object.getAttribute("classid") || "").toLowerCase();
      const movie = param(object, "movie") || "";
      // A Flash movie of its own (not the FLV player) cannot be played here;
      // it stays as the page has it.
      if (classId === FLASH_CLASS_ID && MOVIE_PLAYER.test(movie))
        object.replaceWith(movieFromPlayer(object, movie));
      else if (classId === MEDIA_PLAYER_CLASS_ID && param(object, "url"))
        object.replaceWith(mediaFromControl(object, param(object, "url")));
    }
    // The player's embed element outside an object, as other pages write it.
    for (const embed of document.querySelectorAll("embed")) {
      const source = embed.getAttribute("src") || "";
      if (MOVIE_PLAYER.test(source)) embed.replaceWith(movieFromPlayer(embed, source));
    }
  }

  if (isProgramPage) standIn();
})
