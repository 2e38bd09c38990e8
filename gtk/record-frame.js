// Runs at document start in every frame of web pages, in a script world of
// the program's own, beside stream-record.js in the page's world: asked by
// that script (an event on the window), it gets the document's recording
// token from the program and hands it back (an event whose detail is the
// token). The program binds the token to this frame's address as WebKit has
// it here: the page's scripts reach neither this world's message handler nor
// its view of the location, so no page chooses where its recordings are
// filed. A page that asks itself only gets tokens of its own address.
(function (handlerName, askEvent, tokenEvent) {
  'use strict';
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;
  window.addEventListener(askEvent, () => {
    handler.postMessage(location.href).then((token) => token, () => null).then((token) => {
      window.dispatchEvent(new CustomEvent(tokenEvent, {detail: typeof token === 'string' ? token : ''}));
    });
  }, true);
})
