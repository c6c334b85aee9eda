// Runs as a classic script after the page container. Inside the app JUCE's web view defines
// window.__JUCE__ before the page runs, and this does nothing.
import { makeBrowserStubs } from "./stubs.js";

if (typeof window.__JUCE__ === "undefined") {
  console.log("[BROWSER MODE] JUCE backend not available - using stubs");
  window.__JUCE__ = {
    initialisationData: {
      __juce__sliders: [],
      __juce__toggles: [],
      __juce__comboBoxes: [],
      __juce__functions: [],
      __juce__platform: ["browser"],
    },
    backend: {
      addEventListener() {},
      emitEvent() {},
    },
  };
  window.__browserStubs = makeBrowserStubs();
}
