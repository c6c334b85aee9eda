// Start-up timing: every line is kept, written to the console and, once the bridge is
// connected, forwarded to the native side; the load event sends the whole list once more
// and asks for the reveal should the module's own reveal not have come.
(function () {
  window.__loadStart = performance.now();
  window.__timingLog = [];
  window.__nativeLogTiming = null;
  window.__firstPaintLogged = false;
  window.__resizeCount = 0;

  function sendToNative(line) {
    try {
      var reply = window.__nativeLogTiming(line);
      if (reply && typeof reply.catch === "function") reply.catch(function () {});
    } catch (e) {
      // A failed forward loses the line on the native side only.
    }
  }

  window.__logTiming = function (label) {
    var line = "WEBVIEW_TIMING: " + label + " @ " + (performance.now() - window.__loadStart).toFixed(1) + "ms";
    window.__timingLog.push(line);
    console.log(line);
    if (window.__nativeLogTiming) sendToNative(line);
  };

  window.__logTiming("Script in HEAD started");

  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      if (!window.__firstPaintLogged) {
        window.__firstPaintLogged = true;
        window.__logTiming("First paint (rAF×2)");
      }
    });
  });

  window.addEventListener("resize", function () {
    window.__resizeCount += 1;
    window.__logTiming("Window resize #" + window.__resizeCount + " (" + window.innerWidth + "x" + window.innerHeight + ")");
  });

  document.addEventListener("DOMContentLoaded", function () {
    window.__logTiming("DOMContentLoaded");
  });

  window.addEventListener("load", function () {
    window.__logTiming("Window load complete");
    if (window.__nativeLogTiming) {
      sendToNative("=== WEBVIEW TIMING SUMMARY ===");
      window.__timingLog.forEach(sendToNative);
    }
    setTimeout(function () {
      if (typeof window.__hideLoadingOverlay === "function") {
        try {
          var reply = window.__hideLoadingOverlay();
          if (reply && typeof reply.catch === "function") reply.catch(function () {});
        } catch (e) {
          // The editor's own fallback ends the splash.
        }
      }
      var container = document.querySelector(".plugin-container");
      if (container) container.classList.remove("no-transition");
    }, 400);
  });
})();
