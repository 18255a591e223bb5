// Tells the browser of the page's document (not a frame's), from a world of its own that page
// scripts cannot reach. The engine runs this right after the document's navigation commits,
// before the document's parser has made anything. A dialog's answer is the one way back that
// no policy of the page governs (its content security policy, its permissions policy).
//
// First, that the document was created: its address, and whether an HTML parser makes it (only
// such a document can hold the content security policy). The browser answers with the
// document's identity, kept in `identityName`, by which it asks later which document the page
// shows. Then, for an HTML document, that the content security policy `policy` is in force:
// once its element is in the document's head (PolicyScript.js puts it there once the parser has
// made the head, at the end of the parser's task at the latest; in force once there, it stays
// so). The watch ends with the document's load: a document of another origin gets no such
// element.
(function (tag, identityName, policy) {
  if (window !== window.top) return;
  var html = document instanceof HTMLDocument;
  var identity = window[identityName] =
    prompt(tag, JSON.stringify(["created", location.href, html])) || "";
  if (!identity || !html) return;

  function inForce() {
    var head = document.head;
    for (var e = head && head.firstElementChild; e; e = e.nextElementSibling)
      if (e.httpEquiv === "Content-Security-Policy" && e.content === policy) return true;
    return false;
  }
  function tell() { prompt(tag, JSON.stringify(["policy", identity])); }
  if (inForce()) return tell();
  var observer = new MutationObserver(function () {
    if (!inForce()) return;
    observer.disconnect();
    tell();
  });
  observer.observe(document, { childList: true, subtree: true });
  window.addEventListener("load", function () { observer.disconnect(); });
})
