// Runs in web pages, in a script world of the program's own that the page
// cannot reach: reports the sources of the page's <embed> and <object>
// elements (which WebKit never loads itself) to the program, which fetches
// the media among them into the URL cache. Elements added later are
// reported too. Each URL once per page, at most 256.
(function () {
  'use strict';
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavikonEmbed;
  if (!handler) return;
  const sent = new Set();
  const sourceParams = ['movie', 'src', 'url', 'filename', 'file', 'data'];

  function sourcesOf(element) {
    if (element.localName === 'embed') return [element.getAttribute('src')];
    if (element.localName !== 'object') return [];
    const found = [element.getAttribute('data')];
    for (const param of element.querySelectorAll(':scope > param')) {
      if (sourceParams.includes((param.getAttribute('name') || '').toLowerCase()))
        found.push(param.getAttribute('value'));
    }
    return found;
  }

  function report(root) {
    if (!root || root.nodeType !== Node.ELEMENT_NODE && root.nodeType !== Node.DOCUMENT_NODE) return;
    const elements = Array.from(root.querySelectorAll('embed, object'));
    if (root.nodeType === Node.ELEMENT_NODE) elements.unshift(root);
    const urls = [];
    for (const element of elements) {
      for (const raw of sourcesOf(element)) {
        if (!raw || sent.size >= 256) continue;
        let url;
        try {
          url = new URL(raw.trim(), document.baseURI);
        } catch (e) {
          continue;
        }
        if (url.protocol !== 'http:' && url.protocol !== 'https:') continue;
        url.hash = '';
        if (url.href.length > 4096 || sent.has(url.href)) continue;
        sent.add(url.href);
        urls.push(url.href);
      }
    }
    if (urls.length) handler.postMessage(urls);
  }

  report(document);
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') {
        report(record.target.localName === 'param' ? record.target.parentElement : record.target);
      } else {
        for (const node of record.addedNodes) report(node.localName === 'param' ? node.parentElement : node);
      }
    }
  }).observe(document, {subtree: true, childList: true, attributes: true,
                        attributeFilter: ['src', 'data', 'value']});
})();
