// The page's main module: chooses JUCE's bridge or the browser stand-ins, then sets up every
// area in a fixed order. A set-up step that fails is logged and the start goes on, so the page
// always reveals itself.
import { makeBrowserStubs } from "./stubs.js";
import { initCustomDropdown } from "./dropdown.js";
import { setupWindowSync } from "./window-sync.js";
import { setupZoomSelector } from "./zoom.js";
import { setupPanelButtons } from "./panels.js";
import { startSequence } from "./start.js";
import { setupRoutingCallers, setupPatchbaySync, setupCables, drawRestoredCables } from "./patchbay.js";
import { setupPresetMenu } from "./presets.js";
import { setupIRLoader } from "./ir-loader.js";
import { setupParameterBindings, setupOversamplingSelector, setupSpectrumButton, setupKeyboard, setupTrims } from "./controls.js";
import { setupDisplays } from "./displays.js";
import { setupAbout } from "./about.js";

const log = (label) => window.__logTiming(label);

function guarded(name, step, ctx) {
  try {
    const result = step(ctx);
    if (result && typeof result.catch === "function")
      result.catch((error) => console.error("[INIT] " + name + " failed:", error));
  } catch (error) {
    console.error("[INIT] " + name + " failed:", error);
  }
}

/** A native call made straight through the bridge's event object, for when its library failed to load. */
function rawNativeCaller(name) {
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend || typeof backend.emitEvent !== "function") return null;
  return (...params) => {
    backend.emitEvent("__juce__invoke", { name, params, resultId: -1 });
    return Promise.resolve(undefined);
  };
}

async function chooseBridge() {
  const initialisationData = window.__JUCE__ && window.__JUCE__.initialisationData;
  const toggles = initialisationData && initialisationData.__juce__toggles;
  const browserMode = !Array.isArray(toggles) || toggles.length === 0;

  if (browserMode && window.__browserStubs) {
    console.log("[BROWSER MODE] Using stub functions for testing");
    return { browserMode, bridge: window.__browserStubs, importFailed: false };
  }
  try {
    const bridge = await import("./js/juce/index.js");
    return { browserMode, bridge, importFailed: false };
  } catch (error) {
    console.log("[BROWSER MODE] Import failed, using stubs");
    return { browserMode, bridge: window.__browserStubs || makeBrowserStubs(), importFailed: true };
  }
}

log("JS module execution started");

const { browserMode, bridge, importFailed } = await chooseBridge();
log("JUCE imports complete");

const connected = !browserMode && !importFailed;
const getNativeFunction = connected ? (name) => bridge.getNativeFunction(name) : () => null;

const ctx = {
  browserMode,
  getSliderState: bridge.getSliderState,
  getToggleState: bridge.getToggleState,
  getComboBoxState: bridge.getComboBoxState,
  getNativeFunction,
  dropdowns: {},
  log,
};

window.__nativeLogTiming = getNativeFunction("logTiming");
if (window.__nativeLogTiming) log("Native timing bridge connected");

// Without the library inside the app, the splash is still ended from here rather than by the
// editor's late fallback.
window.__hideLoadingOverlay = connected ? getNativeFunction("hideLoadingOverlay")
                                        : (!browserMode ? rawNativeCaller("hideLoadingOverlay") : null);

document.addEventListener("contextmenu", (event) => event.preventDefault());

window.initCustomDropdown = initCustomDropdown;

guarded("window size sync", setupWindowSync, ctx);
guarded("routing callers", setupRoutingCallers, ctx);
guarded("dropdowns", () => {
  ctx.dropdowns.preset = initCustomDropdown("preset-dropdown");
  ctx.dropdowns.os = initCustomDropdown("oversampling-dropdown");
  ctx.dropdowns.zoom = initCustomDropdown("zoom-dropdown");
}, ctx);
guarded("preset menu", setupPresetMenu, ctx);
guarded("impulse-response loader", setupIRLoader, ctx);
guarded("patchbay sync", setupPatchbaySync, ctx);
guarded("parameter bindings", setupParameterBindings, ctx);
guarded("oversampling selector", setupOversamplingSelector, ctx);
setupZoomSelector(ctx);
guarded("spectrum button", setupSpectrumButton, ctx);
guarded("panel buttons", setupPanelButtons, ctx);
guarded("scale to fit", startSequence, ctx);
guarded("cables", setupCables, ctx);
guarded("restored cables", drawRestoredCables, ctx);
guarded("displays", setupDisplays, ctx);
log("Patchbay & spectrum setup complete");
guarded("keyboard", setupKeyboard, ctx);
guarded("trims", setupTrims, ctx);
log("All JS initialization complete");
guarded("about", setupAbout, ctx);
