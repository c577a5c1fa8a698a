// Arrow keys move through the pictures of a detail page: left to the
// previous picture, right to the next, Escape back to the index. The links
// themselves work without this script.
document.addEventListener("keydown", function (event) {
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.defaultPrevented) return;
  var target = event.target;
  if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) return;
  var which = { ArrowLeft: "previous", ArrowRight: "next", Escape: "index" }[event.key];
  var link = which && document.querySelector(".pager ." + which + " a[href]");
  if (link) {
    event.preventDefault();
    window.location.href = link.href;
  }
});
