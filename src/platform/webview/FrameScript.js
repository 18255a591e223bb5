// Reports a frame's load, tagged with `tag`, from a world of its own that page scripts cannot
// reach.
(function (tag) {
  if (window === window.top) return;
  window.addEventListener("load", function () {
    console.debug(tag + " frame-loaded " + location.href);
  });
})
