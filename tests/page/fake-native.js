// The native side as the app's editor presents it to the page, for page tests in a plain
// browser: window.__JUCE__ with the relays and native functions of the editor in its
// initialisation data, speaking the bridge's event protocol, so that JUCE's own index.js runs
// against it. Installed before any page script (Playwright init script); JUCE's interop script
// is installed right after it, as the editor's web view does.
//
// window.__fakeNative records every native call and relay event and lets a test push relay
// values, hold replies back and answer later, or change the answers.
(function (options) {
  const FUNCTIONS = [
    "requestWindowResize", "setZoom", "getWindowSize", "setWindowSize", "finalizeResize",
    "setRouting", "setInputDest", "loadPreset", "showSavePresetDialog", "setPanelState",
    "showLoadPresetDialog", "getRoutingState", "showLoadIRDialog", "clearIR", "getIRStatus",
    "getPluginInfo", "listUserPresets", "loadUserPresetByName", "logTiming", "hideLoadingOverlay",
    "releaseFocus",
  ];

  // Parameters behind the relays, as the processor declares them.
  const SLIDERS = {
    bass: { start: 0, end: 10, interval: 0.1, value: 5, name: "Bass", label: "" },
    middle: { start: 0, end: 10, interval: 0.1, value: 5, name: "Middle", label: "" },
    treble: { start: 0, end: 10, interval: 0.1, value: 5, name: "Treble", label: "" },
    presence: { start: 0, end: 10, interval: 0.1, value: 5, name: "Presence", label: "" },
    preamp_gain: { start: 0, end: 11, interval: 0.1, value: 5, name: "Preamp Gain", label: "" },
    master_volume: { start: 0, end: 11, interval: 0.1, value: 3, name: "Master Volume", label: "" },
    bias_adjust: { start: 0, end: 100, interval: 1, value: 50, name: "Bias Adjust (RV1)", label: "%" },
    variac_voltage: { start: 0, end: 4, interval: 1, value: 4, name: "Variac Voltage", label: "" },
    input_trim: { start: -12, end: 12, interval: 0.1, value: 0, name: "Input Trim", label: "dB" },
    output_trim: { start: -12, end: 12, interval: 0.1, value: 0, name: "Output Trim", label: "dB" },
  };
  const TOGGLES = {
    bypass: { value: false, name: "Bypass" },
    autogain: { value: true, name: "Autogain" },
    mod_plexi_mid: { value: false, name: "Plexi Mid Mod" },
    mod_beef: { value: false, name: "Beef Mod" },
    mod_tight_bass: { value: false, name: "Tight Bass Mod" },
    spectrum_viz: { value: true, name: "Spectrum Analyzers" },
  };
  const COMBOS = {
    mod_gain_boost: { choices: ["Off", "Moderate", "Insane"], index: 0, name: "Gain Boost Mod" },
    mod_input_warmth: { choices: ["Stock", "Classic", "Dark", "VeryDark"], index: 0, name: "Input Warmth Mod" },
    oversampling: { choices: ["1X", "2X", "4X", "8X"], index: 0, name: "Oversampling" },
  };
  // A processor that does not hold its defaults (a restored state, a preset).
  for (const [name, value] of Object.entries(options.relayValues || {})) {
    if (SLIDERS[name]) SLIDERS[name].value = value;
    else if (TOGGLES[name]) TOGGLES[name].value = !!value;
    else if (COMBOS[name]) COMBOS[name].index = value;
  }

  const parameterOrder = ["bypass", "input_dest", "preamp_gain", "bass", "middle", "treble", "presence",
    "master_volume", "variac_voltage", "bias_adjust", "mod_gain_boost", "mod_plexi_mid", "mod_input_warmth",
    "mod_beef", "mod_tight_bass", "autogain", "oversampling", "spectrum_viz", "input_trim", "output_trim"];

  const fake = {
    calls: [],
    relayEvents: [],
    held: [],
    holdReplies: new Set(options.holdReplies || []),
    routing: (options.routing || []).map((pair) => pair.slice()),
    userPresets: options.userPresets || [],
    window: options.window || { width: 483, height: 578 },
    answers: {},
  };
  window.__fakeNative = fake;

  const hasArgs = (params, n) => params.length >= n;
  const hints = (extra) => JSON.stringify(Object.assign({ expandCircuitPanel: false, expandPatchbayPanel: false, inputDest: 0 }, extra || {}));
  const pageCall = (name, args) => setTimeout(() => {
    if (typeof window[name] === "function") window[name](...args);
  }, 0);

  const defaultAnswers = {
    requestWindowResize(p) {
      if (!hasArgs(p, 2)) return false;
      const w = Math.min(2240, Math.max(400, p[0] | 0));
      const h = Math.min(1400, Math.max(250, p[1] | 0));
      const s = fake.window.height / 722;
      fake.window = { width: Math.trunc(s * w), height: Math.trunc(s * h) };
      return true;
    },
    setZoom(p) { return hasArgs(p, 1); },
    getWindowSize() {
      const { width, height } = fake.window;
      return JSON.stringify({ width, height, peerW: width, peerH: height, topW: width, topH: height });
    },
    setWindowSize(p) {
      if (!hasArgs(p, 2)) return false;
      fake.window = { width: Math.min(2240, Math.max(400, p[0] | 0)), height: Math.min(1400, Math.max(250, p[1] | 0)) };
      return true;
    },
    finalizeResize() { return true; },
    setRouting(p) {
      if (!hasArgs(p, 3)) return false;
      const [s, d, on] = [p[0] | 0, p[1] | 0, p[2]];
      if (s < 0 || s > 10 || d < 0 || d > 10) return true;
      const connected = typeof on === "boolean" ? on : (typeof on === "number" ? (on | 0) !== 0 : String(on).toLowerCase() === "true");
      fake.routing = fake.routing.filter(([a, b]) => a !== s || b !== d);
      if (connected) fake.routing.push([s, d]);
      return true;
    },
    setInputDest(p) { return hasArgs(p, 1); },
    loadPreset(p) {
      if (!hasArgs(p, 1)) return "{}";
      return hints((options.presetHints || {})[p[0] | 0]);
    },
    showSavePresetDialog() { return true; },
    setPanelState(p) { return hasArgs(p, 3); },
    showLoadPresetDialog() { return true; },
    getRoutingState() {
      if (typeof options.routingReply === "string") return options.routingReply;
      const pairs = fake.routing.slice().sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      return "[" + pairs.map(([s, d]) => "[" + s + "," + d + "]").join(",") + "]";
    },
    showLoadIRDialog() { return true; },
    clearIR() { pageCall("updateIRStatus", [false, ""]); return true; },
    getIRStatus() { return '{"loaded":true,"fileName":"4 x 12 Cabinet"}'; },
    getPluginInfo() {
      return '{"name":"Voltbloom","version":"1.0.63","company":"Orvel Audio","website":"https://orvelaudio.example","year":"2026"}';
    },
    listUserPresets() { return JSON.stringify(fake.userPresets); },
    loadUserPresetByName(p) {
      if (!hasArgs(p, 1) || !fake.userPresets.includes(String(p[0]))) return "{}";
      return hints({ presetName: String(p[0]) });
    },
    logTiming() { return true; },
    hideLoadingOverlay() {
      // As the editor does at the first of these calls: the input destination restored with the
      // state, unless "Normal".
      if (options.inputDest && fake.callsOf("hideLoadingOverlay").length === 1)
        pageCall("drawGuitarInputCable", [options.inputDest]);
      return true;
    },
    releaseFocus() { return true; },
  };

  function emitToPage(eventId, payload) {
    window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
  }

  function reply(resultId, result) {
    emitToPage("__juce__complete", { promiseId: resultId, result });
  }

  function invoke({ name, params, resultId }) {
    fake.calls.push({ name, params, at: performance.now() });
    const answer = fake.answers[name] || defaultAnswers[name];
    const result = answer ? answer(params || []) : undefined;
    if (fake.holdReplies.has(name)) fake.held.push({ name, resultId, result });
    else setTimeout(() => reply(resultId, result), 0);
  }

  fake.release = (name) => {
    const now = fake.held.filter((h) => !name || h.name === name);
    fake.held = fake.held.filter((h) => !now.includes(h));
    fake.holdReplies.delete(name);
    for (const h of now) reply(h.resultId, h.result);
    return now.length;
  };

  fake.heldRelays = [];
  fake.releaseRelays = () => {
    const held = fake.heldRelays.splice(0);
    for (const [kind, name] of held) sendInitial(kind, name);
    return held.length;
  };
  /** While true, the page's relay changes are recorded but the parameters do not follow them. */
  fake.dropRelayChanges = false;
  /** Relay changes from the page whose value has not been sent back yet. */
  fake.echoesDue = 0;

  fake.callsOf = (name) => fake.calls.filter((c) => c.name === name).map((c) => c.params);

  function snap(spec, value) {
    const v = Math.min(spec.end, Math.max(spec.start, value));
    return spec.interval > 0 ? spec.start + Math.round((v - spec.start) / spec.interval) * spec.interval : v;
  }

  function sendInitial(kind, name) {
    const id = "__juce__" + kind + name;
    const index = parameterOrder.indexOf(name);
    if (kind === "slider") {
      const s = SLIDERS[name];
      const numSteps = Math.round((s.end - s.start) / s.interval) + 1;
      emitToPage(id, { eventType: "propertiesChanged", start: s.start, end: s.end, skew: 1, name: s.name, label: s.label,
                       numSteps, interval: s.interval, parameterIndex: index });
      emitToPage(id, { eventType: "valueChanged", value: s.value });
    } else if (kind === "toggle") {
      emitToPage(id, { eventType: "propertiesChanged", name: TOGGLES[name].name, parameterIndex: index });
      emitToPage(id, { eventType: "valueChanged", value: TOGGLES[name].value });
    } else {
      const c = COMBOS[name];
      emitToPage(id, { eventType: "propertiesChanged", name: c.name, parameterIndex: index, choices: c.choices });
      emitToPage(id, { eventType: "valueChanged", value: c.choices.length > 1 ? c.index / (c.choices.length - 1) : 0 });
    }
  }

  /** The value of a relay as the native side holds it: scaled for sliders, bool, or choice index. */
  fake.relayValue = (name) => {
    if (SLIDERS[name]) return SLIDERS[name].value;
    if (TOGGLES[name]) return TOGGLES[name].value;
    if (COMBOS[name]) return COMBOS[name].index;
    return undefined;
  };

  /** Moves a parameter from the native side (a preset, the host): the page hears it as JUCE sends it. */
  fake.pushRelay = (name, value) => {
    if (SLIDERS[name]) {
      SLIDERS[name].value = snap(SLIDERS[name], value);
      emitToPage("__juce__slider" + name, { eventType: "valueChanged", value: SLIDERS[name].value });
    } else if (TOGGLES[name]) {
      TOGGLES[name].value = !!value;
      emitToPage("__juce__toggle" + name, { eventType: "valueChanged", value: !!value });
    } else if (COMBOS[name]) {
      const c = COMBOS[name];
      c.index = Math.min(c.choices.length - 1, Math.max(0, Math.round(value)));
      emitToPage("__juce__comboBox" + name, { eventType: "valueChanged", value: c.index / (c.choices.length - 1) });
    } else {
      throw new Error("no relay named " + name);
    }
  };

  function relayEvent(eventId, payload) {
    const match = /^__juce__(slider|toggle|comboBox)(.+)$/.exec(eventId);
    if (!match) return;
    const [, kind, name] = match;
    fake.relayEvents.push({ kind, name, payload, at: performance.now() });
    if (payload.eventType === "requestInitialUpdate") {
      // relayAnswers: "at-once" answers inside the request, "held" only at releaseRelays().
      if (options.relayAnswers === "at-once") sendInitial(kind, name);
      else if (options.relayAnswers === "held") fake.heldRelays.push([kind, name]);
      else setTimeout(() => sendInitial(kind, name), 0);
      return;
    }
    if (payload.eventType !== "valueChanged" || fake.dropRelayChanges) return;
    // The parameter attachment sets the parameter, which sends its (snapped) value back.
    fake.echoesDue++;
    setTimeout(() => {
      fake.echoesDue--;
      if (kind === "slider" && SLIDERS[name]) fake.pushRelay(name, Number(payload.value));
      else if (kind === "toggle" && TOGGLES[name]) fake.pushRelay(name, !!payload.value);
      else if (kind === "comboBox" && COMBOS[name]) {
        const c = COMBOS[name];
        fake.pushRelay(name, Number(payload.value) * (c.choices.length - 1));
      }
    }, 0);
  }

  window.__JUCE__ = {
    postMessage(text) {
      const { eventId, payload } = JSON.parse(text);
      if (eventId === "__juce__invoke") invoke(payload);
      else relayEvent(eventId, payload);
    },
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: FUNCTIONS.slice(),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: ["bass", "middle", "treble", "presence", "preamp_gain", "master_volume", "bias_adjust",
                        "variac_voltage", "input_trim", "output_trim"],
      __juce__toggles: ["bypass", "autogain", "mod_plexi_mid", "mod_beef", "mod_tight_bass", "spectrum_viz"],
      __juce__comboBoxes: ["mod_gain_boost", "mod_input_warmth", "oversampling"],
    },
  };
})
