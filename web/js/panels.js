// The two panel buttons. Expanding asks for the wider window first, so the window is already
// wide enough when the panel starts to grow; collapsing lets the window follow the content.
import { frame, FALLBACK_WIDTH, FALLBACK_HEIGHT, CENTER_PANEL_DIFF, RIGHT_PANEL_DIFF } from "./frame-state.js";
import { sendResize } from "./window-sync.js";

function setupPanelButton(buttonId, panelId, growth) {
  const button = document.getElementById(buttonId);
  const panel = document.getElementById(panelId);
  if (!button || !panel) return;

  button.addEventListener("click", () => {
    if (panel.classList.contains("collapsed")) {
      const width = frame.lastResizeWidth || FALLBACK_WIDTH;
      const height = frame.lastResizeHeight || FALLBACK_HEIGHT;
      frame.lastResizeWidth = width;
      frame.lastResizeHeight = height;
      sendResize(width + growth, height);
      requestAnimationFrame(() => {
        frame.cachedContentWidth = 0;
        panel.classList.remove("collapsed");
      });
    } else {
      frame.cachedContentWidth = 0;
      panel.classList.add("collapsed");
    }
  });
}

export function setupPanelButtons() {
  setupPanelButton("center-toggle", "center-panel", CENTER_PANEL_DIFF);
  setupPanelButton("right-toggle", "right-panel", RIGHT_PANEL_DIFF);
}
