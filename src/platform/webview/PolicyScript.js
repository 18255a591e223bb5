// Gives every document of a protected origin (one of `addresses`) its content security
// policy `policy` before any of its sub-resources' redirects can come: the policy's element
// goes into the document's head as soon as the parser has made it (a policy element outside
// the head counts for nothing). The page's scripts come after it; a policy once in force
// stays, removed element or not.
//
// A document that no HTML parser makes (SVG, XHTML, other XML) has no head that could hold
// the policy: it is stopped and `note` takes its place, with the document's text where it
// has been read (an error answer's message stays legible). A frame's is stopped before its
// parser starts; the engine runs this script for the page's own only once its parser has made
// the whole document, whose sub-resources went without headers all the same: the browser
// gives them only while the page shows an HTML document (DocumentScript.js tells it which).
//
// The engine makes both sides of the origin comparison (the document's origin, and the origin
// of each protected address parsed as the engine parses addresses), so that no port, host or
// address form can make the two differ.
(function (addresses, policy, note) {
  var own = false;
  for (var i = 0; i < addresses.length && !own; ++i) {
    try { own = new URL(addresses[i]).origin === self.origin; } catch (e) {}
  }
  if (!own) return;

  if (!(document instanceof HTMLDocument)) {
    window.stop();
    var ns = "http://www.w3.org/1999/xhtml";
    var root = document.createElementNS(ns, "html"), body = document.createElementNS(ns, "body");
    var shown = document.createElementNS(ns, "p"), text = document.createElementNS(ns, "pre");
    shown.textContent = note;
    text.textContent = document.documentElement ? document.documentElement.textContent : "";
    body.appendChild(shown);
    body.appendChild(text);
    root.appendChild(body);
    while (document.firstChild) document.removeChild(document.firstChild);
    document.appendChild(root);
    return;
  }

  function apply() {
    if (!document.head) return false;
    var meta = document.createElement("meta");
    meta.httpEquiv = "Content-Security-Policy";
    meta.content = policy;
    document.head.insertBefore(meta, document.head.firstChild);
    return true;
  }
  if (apply()) return;
  var observer = new MutationObserver(function () { if (apply()) observer.disconnect(); });
  observer.observe(document, { childList: true, subtree: true });
})
