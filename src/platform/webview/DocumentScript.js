// Tells the browser that the page's document (not a frame's) was created, from a world of
// its own that page scripts cannot reach: its address, and whether an HTML parser makes it
// (only such a document can hold the content security policy). The engine runs this as an
// HTML document is created, before any of its sub-resources, and for another document once
// its parser is done. A dialog's answer is the one way back that no policy of the page
// governs (its content security policy, its permissions policy). The browser answers with
// the document's identity, kept in `identityName`, by which it asks later which document the
// page shows.
(function (tag, identityName) {
  if (window !== window.top) return;
  var facts = JSON.stringify([location.href, document instanceof HTMLDocument]);
  window[identityName] = prompt(tag, facts) || "";
})
