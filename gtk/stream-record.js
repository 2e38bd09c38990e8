// Runs at document start in the main world of every frame of web pages,
// where the page's own MediaSource lives: records what the page appends to
// its SourceBuffers and hands it to the program, which keeps each stream as
// one playable file. The page's calls behave exactly as before; the
// recording only copies the bytes and sends them on, in order, without
// holding up the page.
//
// Transport: POSTs to the program's recording scheme, each with the
// document's token, which record-frame.js hands over when asked by an event
// (askEvent, answered by tokenEvent); where the page's
// Content-Security-Policy refuses the scheme, the same operations as script
// messages, bytes in base64. The program files the streams under the frame's
// own address and the title it knows, never under what a page says.
// A stream ends when its MediaSource closes (its element let it go) or the
// page is left; endOfStream does not end it: a page that appends again
// after it (a seek back from the end) reopens the MediaSource. It is given
// the scheme's address for this document, the name of the message handler,
// the two events' names and the most bytes it lets wait unsent.
(function (schemeBase, handlerName, askEvent, tokenEvent, maxQueued) {
  'use strict';
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler || !window.SourceBuffer || !(window.MediaSource || window.ManagedMediaSource)) return;

  // What the recording uses, taken before any of the page's scripts run.
  const post = handler.postMessage.bind(handler);
  const fetchPost = window.fetch.bind(window);
  const listen = EventTarget.prototype.addEventListener, unlisten = EventTarget.prototype.removeEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const PageEvent = window.Event;
  const SB = window.SourceBuffer.prototype;
  const offsetOf = Object.getOwnPropertyDescriptor(SB, 'timestampOffset').get;
  const modeOf = Object.getOwnPropertyDescriptor(SB, 'mode').get;
  const durationOf = (function () {
    for (let proto = (window.MediaSource || window.ManagedMediaSource).prototype; proto;
         proto = Object.getPrototypeOf(proto)) {
      const descriptor = Object.getOwnPropertyDescriptor(proto, 'duration');
      if (descriptor && descriptor.get) return descriptor.get;
    }
    return function () { return NaN; };
  })();
  const pieceSize = 1 << 20;

  const streams = new WeakMap();  // MediaSource -> its record
  const allStreams = [];
  const buffers = new WeakMap();  // SourceBuffer -> its record
  let nextStream = 0;
  let queued = 0;
  let way = null;  // 'scheme' or 'message', once the first delivery found out

  // The document's token, asked for when its first stream begins.
  let token = null;
  let chain = Promise.resolve();

  function askToken() {
    return new Promise((resolve) => {
      function answer(event) {
        unlisten.call(window, tokenEvent, answer, true);
        resolve(typeof event.detail === 'string' && event.detail ? event.detail : null);
      }
      listen.call(window, tokenEvent, answer, true);
      dispatch.call(window, new PageEvent(askEvent));
    });
  }

  function pageTitle() {
    try {
      if (window.top.document.title) return window.top.document.title;
    } catch (e) {
      // another origin's page around this frame
    }
    return document.title;
  }

  function base64(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(text);
  }

  // Sends one operation; resolves with the program's answer.
  function deliverByScheme(t, op, fields, bytes) {
    const query = Object.keys(fields).map((k) => k + '=' + encodeURIComponent(fields[k])).join('&');
    return fetchPost(schemeBase + t + '/' + op + '?' + query, {
      method: 'POST', body: bytes || '', mode: 'cors', credentials: 'omit', cache: 'no-store',
    }).then((response) => response.text());
  }

  async function deliverByMessage(t, op, fields, bytes) {
    const message = Object.assign({token: t, op: op}, fields);
    if (!bytes) return post(message);
    // Large appends go in pieces, each a message of its own.
    let answer = await post(Object.assign(message, {data: base64(bytes.subarray(0, pieceSize))}));
    for (let at = pieceSize; at < bytes.length && answer === 'more'; at += pieceSize)
      answer = await post({token: t, op: 'data', s: fields.s, b: fields.b,
                           data: base64(bytes.subarray(at, at + pieceSize))});
    return answer;
  }

  async function deliver(t, op, fields, bytes) {
    if (way === 'message') return deliverByMessage(t, op, fields, bytes);
    try {
      const answer = await deliverByScheme(t, op, fields, bytes);
      way = 'scheme';
      return answer;
    } catch (error) {
      if (way === 'scheme') throw error;
      way = 'message';  // the page's policy refused the scheme
      return deliverByMessage(t, op, fields, bytes);
    }
  }

  // Queues one operation of a stream behind the ones before it.
  function send(stream, op, fields, bytes) {
    if (stream.stopped) return;
    const size = bytes ? bytes.length : 0;
    if (queued + size > maxQueued) {
      // The page appends faster than the program takes the bytes: the stream
      // is recorded no further, and the program is told so.
      op = 'overrun';
      fields = {};
      bytes = null;
      stream.stopped = true;
    }
    queued += bytes ? size : 0;
    fields.s = stream.id;
    if (!token) token = askToken();
    chain = chain.then(() => token).then(async (t) => {
      try {
        if (t && (!stream.stopped || op === 'overrun')) {
          const answer = await deliver(t, op, fields, bytes);
          if (answer === 'stop') stream.stopped = true;
        }
      } catch (error) {
        stream.stopped = true;
      }
      queued -= bytes ? size : 0;
    });
  }

  // The page moved (pushState), changed its title or said how long its
  // presentation lasts: the program looks again at what it files the
  // stream under, and learns the length, which tells the manifest it
  // plays from among several.
  function note(stream) {
    const url = location.href, title = pageTitle();
    let duration = NaN;
    try {
      duration = durationOf.call(stream.source);
    } catch (error) {
      // a MediaSource of another frame's making
    }
    if (!isFinite(duration) || duration <= 0) duration = stream.duration;
    if (url === stream.url && title === stream.title && duration === stream.duration) return;
    stream.url = url;
    stream.title = title;
    stream.duration = duration;
    send(stream, 'note', duration ? {d: String(duration)} : {});
  }

  function copyOf(data) {
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice();
    return new Uint8Array(data).slice();
  }

  function streamOf(source) {
    let stream = streams.get(source);
    if (stream) return stream;
    stream = {id: ++nextStream, buffers: 0, stopped: false, url: location.href, title: pageTitle(), source: source,
              duration: 0};
    streams.set(source, stream);
    allStreams.push(stream);
    listen.call(source, 'sourceclose', () => send(stream, 'detach', {}));
    return stream;
  }

  function wrap(proto, name, make) {
    const descriptor = proto && Object.getOwnPropertyDescriptor(proto, name);
    if (!descriptor || typeof descriptor.value !== 'function') return;
    descriptor.value = make(descriptor.value);
    Object.defineProperty(proto, name, descriptor);
  }

  for (const Source of [window.MediaSource, window.ManagedMediaSource]) {
    if (!Source) continue;
    wrap(Source.prototype, 'addSourceBuffer', (original) => function addSourceBuffer(type) {
      const buffer = original.apply(this, arguments);
      try {
        const stream = streamOf(this);
        const record = {stream: stream, id: ++stream.buffers};
        buffers.set(buffer, record);
        send(stream, 'add', {b: record.id, type: String(type)});
        if (metEncryption) send(stream, 'encrypted', {});
      } catch (error) {
        // the recording never stands in the page's way
      }
      return buffer;
    });
    wrap(Source.prototype, 'endOfStream', (original) => function endOfStream() {
      const result = original.apply(this, arguments);
      const stream = streams.get(this);
      if (stream) note(stream);
      return result;
    });
  }

  wrap(SB, 'appendBuffer', (original) => function appendBuffer(data) {
    const result = original.apply(this, arguments);
    const record = buffers.get(this);
    if (record && !record.stream.stopped) {
      try {
        const bytes = copyOf(data);
        note(record.stream);
        send(record.stream, 'append', {b: record.id, n: bytes.length, to: offsetOf.call(this),
                                       seq: modeOf.call(this) === 'sequence' ? 1 : 0}, bytes);
      } catch (error) {
        // as above
      }
    }
    return result;
  });
  for (const name of ['remove', 'abort']) {
    wrap(SB, name, (original) => function () {
      const result = original.apply(this, arguments);
      const record = buffers.get(this);
      if (record) send(record.stream, name, {b: record.id});
      return result;
    });
  }

  // Encrypted media is not recorded: once this document meets encryption
  // (the media says so, or the page sets keys), its streams stop, and
  // those it opens later are not recorded.
  let metEncryption = false;
  function encrypted() {
    metEncryption = true;
    for (const stream of allStreams) send(stream, 'encrypted', {});
  }
  document.addEventListener('encrypted', encrypted, true);
  if (window.HTMLMediaElement) {
    wrap(HTMLMediaElement.prototype, 'setMediaKeys', (original) => function setMediaKeys(keys) {
      if (keys) encrypted();
      return original.apply(this, arguments);
    });
  }
})
