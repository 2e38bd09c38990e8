// Flash movies play through Ruffle, the Flash Player emulator, which the
// browser serves from the program folder through its own scheme. This script
// runs in a world of its own in every page and frame; it is called with
// whether the page is one of the program's own page files (program-page.js),
// the address of Ruffle's script (empty when the program folder has no
// Ruffle) and the name of the message handler that grants a cached movie to
// the program's own pages.
//
// - The program's own pages (files directly in the program folder) name a
//   cached movie by its local path, which Ruffle cannot fetch: the movie is
//   asked for under the scheme, and its object becomes a plain embed element
//   for Ruffle, with no script access and no browser navigation, since the
//   movie comes from the web.
// - Web pages get Ruffle once they have an object or embed element; Ruffle
//   then finds their movies itself, and what a movie loads goes through the
//   browser like any other load of the page.
//
// Without Ruffle, every movie's box shows a one-line notice instead.
(function (isProgramPage, ruffleScript, movieHandler) {
  "use strict";

  const FLASH_CLASS_ID = "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000";
  const FLASH_TYPE = "application/x-shockwave-flash";
  // The FLV player movie: the media stand-in plays its video instead.
  const MOVIE_PLAYER = /^player\?vcastr_file=/i;
  const SWF = /\.swf([?#]|$)/i;
  const NO_RUFFLE = "Flash 动画无法播放：程序文件夹中没有 Ruffle";

  function param(object, name) {
    for (const element of object.querySelectorAll("param")) {
      if ((element.getAttribute("name") || "").toLowerCase() === name) return element.getAttribute("value");
    }
    return null;
  }

  // The movie an object or embed element plays, or null when it is no Flash
  // movie.
  function movieOf(element) {
    const type = (element.getAttribute("type") || "").toLowerCase();
    if (element.localName === "object") {
      const classId = (element.getAttribute("classid") || "").toLowerCase();
      const movie = param(element, "movie") || param(element, "src") || element.getAttribute("data") || "";
      return classId === FLASH_CLASS_ID || type === FLASH_TYPE || SWF.test(movie) ? movie : null;
    }
    const source = element.getAttribute("src") || "";
    return type === FLASH_TYPE || SWF.test(source) ? source : null;
  }

  // The Flash elements of the page, outermost only: an embed inside a Flash
  // object is that object's fallback.
  function flashElements() {
    return Array.from(document.querySelectorAll("object, embed")).filter((element) => {
      if (movieOf(element) === null) return false;
      for (let outer = element.parentElement; outer; outer = outer.parentElement) {
        if (outer.localName === "object" && movieOf(outer) !== null) return false;
      }
      return true;
    });
  }

  // A CSS length for a width or height attribute; the fallback when it has none.
  function length(value, fallback) {
    value = (value || "").trim();
    if (/^\d+(\.\d+)?%$/.test(value)) return value;
    return (/^\d+(\.\d+)?$/.test(value) ? value : fallback) + "px";
  }

  function showNotice(element, text) {
    const box = document.createElement("div");
    box.textContent = text;
    box.title = text;
    box.style.cssText =
      "display: inline-flex; align-items: center; justify-content: center; box-sizing: border-box;" +
      "overflow: hidden; white-space: nowrap; border: 1px solid #808080; background: #202020;" +
      "color: #e0e0e0; font: 12px sans-serif; vertical-align: middle;";
    box.style.width = length(element.getAttribute("width"), 280);
    box.style.height = length(element.getAttribute("height"), 210);
    element.replaceWith(box);
  }

  let ruffleLoading = false;
  function loadRuffle() {
    if (ruffleLoading) return;
    ruffleLoading = true;
    const script = document.createElement("script");
    script.src = ruffleScript;
    script.onerror = () => flashElements().forEach((element) => showNotice(element, NO_RUFFLE));
    (document.head || document.documentElement).appendChild(script);
  }

  async function playProgramPageMovies() {
    const movies = flashElements().filter((element) => !MOVIE_PLAYER.test(movieOf(element)));
    if (!movies.length) return;
    if (!ruffleScript) {
      movies.forEach((element) => showNotice(element, NO_RUFFLE));
      return;
    }
    for (const element of movies) {
      let source;
      try {
        source = await window.webkit.messageHandlers[movieHandler].postMessage(movieOf(element));
      } catch (error) {
        showNotice(element, String(error && error.message ? error.message : error));
        continue;
      }
      const embed = document.createElement("embed");
      embed.setAttribute("type", FLASH_TYPE);
      embed.setAttribute("src", source);
      embed.setAttribute("allowScriptAccess", "never");
      embed.setAttribute("allowNetworking", "internal");
      for (const name of ["width", "height"]) {
        if (element.hasAttribute(name)) embed.setAttribute(name, element.getAttribute(name));
      }
      element.replaceWith(embed);
    }
    loadRuffle();
  }

  function addsObjects(records) {
    return records.some((record) =>
      Array.from(record.addedNodes).some(
        (node) => node.nodeType === Node.ELEMENT_NODE && (node.matches("object, embed") || node.querySelector("object, embed"))));
  }

  // Ruffle is loaded once the page has an object or embed element, at once or
  // later; from then on Ruffle watches the page itself.
  function playWebPageMovies() {
    const act = () => {
      if (ruffleScript) {
        if (!document.querySelector("object, embed")) return false;
        loadRuffle();
        return true;
      }
      flashElements().forEach((element) => showNotice(element, NO_RUFFLE));
      return false;
    };
    if (act()) return;
    new MutationObserver((records, observer) => {
      if (addsObjects(records) && act()) observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  }

  if (isProgramPage) playProgramPageMovies();
  else if (location.protocol === "http:" || location.protocol === "https:") playWebPageMovies();
})
