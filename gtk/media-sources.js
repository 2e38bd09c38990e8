// Runs in web pages, in a script world of the program's own that the page
// cannot reach: reports the addresses media elements start to load as
// their source (not the blob: addresses of Media Source Extensions), so
// the program knows a page that plays straight from an HLS or DASH
// manifest, and the manifests this frame loads itself (fetch, XHR), so a
// manifest is followed as the video of the frame that played it. The view
// sees every frame's loads but not which frame made them; this frame's
// resource timing entries are its own loads, and its address as seen from
// this world is the one WebKit has, whatever the page's scripts do. Only
// addresses whose path names a manifest are reported (the glue takes a
// load it saw without such a word as the page's, after a short wait). Each
// message is {url, frame, load}; each address once per document, at most
// 64 of each kind.
(function (handlerName) {
  'use strict';
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;
  const sent = new Set(), loads = new Set();
  document.addEventListener('loadstart', (event) => {
    const element = event.target;
    if (!(element instanceof HTMLMediaElement)) return;
    const url = element.currentSrc;
    if (!/^https?:/i.test(url) || sent.has(url) || sent.size >= 64) return;
    sent.add(url);
    handler.postMessage({url: url, frame: location.href, load: false});
  }, true);
  if (!window.PerformanceObserver) return;
  function loaded(list) {
    for (const entry of list.getEntries()) {
      const url = entry.name;
      if (!/^https?:/i.test(url) || loads.has(url) || loads.size >= 64) continue;
      let path = '';
      try {
        path = new URL(url).pathname;
      } catch (error) {
        continue;
      }
      if (!/m3u8|mpd/i.test(path)) continue;
      loads.add(url);
      handler.postMessage({url: url, frame: location.href, load: true});
    }
  }
  try {
    new PerformanceObserver(loaded).observe({type: 'resource', buffered: true});
  } catch (error) {
    // no resource timing here: the glue takes the loads as the page's
  }
})
