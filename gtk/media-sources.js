// Runs in web pages, in a script world of the program's own that the page
// cannot reach: reports the addresses media elements start to load as
// their source (not the blob: addresses of Media Source Extensions), so
// the program knows a page that plays straight from an HLS or DASH
// manifest. Each address once per document, at most 64.
(function (handlerName) {
  'use strict';
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;
  const sent = new Set();
  document.addEventListener('loadstart', (event) => {
    const element = event.target;
    if (!(element instanceof HTMLMediaElement)) return;
    const url = element.currentSrc;
    if (!/^https?:/i.test(url) || sent.has(url) || sent.size >= 64) return;
    sent.add(url);
    handler.postMessage(url);
  }, true);
})
