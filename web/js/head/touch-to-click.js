// A tap acts at once: a touch that lifts within 10 pixels of where it started clicks its
// target immediately, and the web view's own delayed click is suppressed.
(function () {
  var THRESHOLD = 10;
  var tracking = false;
  var target = null;
  var startX = 0;
  var startY = 0;

  document.addEventListener("touchstart", function (event) {
    if (event.touches.length !== 1) return;
    var touch = event.touches[0];
    target = event.target;
    startX = touch.pageX;
    startY = touch.pageY;
    tracking = true;
  }, { passive: true });

  document.addEventListener("touchmove", function (event) {
    if (!tracking) return;
    var touch = event.touches[0];
    if (!touch) return;
    if (Math.abs(touch.pageX - startX) > THRESHOLD || Math.abs(touch.pageY - startY) > THRESHOLD)
      tracking = false;
  }, { passive: true });

  document.addEventListener("touchend", function (event) {
    if (!tracking || !target) return;
    tracking = false;
    var touch = event.changedTouches[0];
    var click = new MouseEvent("click", {
      bubbles: true,
      cancelable: true,
      view: window,
      clientX: touch ? touch.clientX : 0,
      clientY: touch ? touch.clientY : 0
    });
    var clicked = target;
    target = null;
    event.preventDefault();
    clicked.dispatchEvent(click);
  }, { passive: false });
})();
