// Gives every page and frame chrome.webview.postMessage(message), as WebView2 does. The
// message reaches the browser through the console, tagged with `tag`; the console function is
// taken before any page script runs, so a page cannot divert it.
(function (tag) {
  var send = console.debug.bind(console);
  var api = {
    postMessage: function (message) {
      send(tag + " message " + JSON.stringify([location.href, window === window.top,
        JSON.stringify(message === undefined ? null : message)]));
    }
  };
  window.chrome = window.chrome || {};
  if (!window.chrome.webview) Object.defineProperty(window.chrome, "webview", { value: api });
})
