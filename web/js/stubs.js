// Stand-ins for JUCE's bridge functions, used when the page runs in an ordinary browser
// (or when the bridge library cannot be loaded): controls draw their default state and no
// native function exists.

function makeListenerList() {
  return {
    addListener() { return 0; },
    removeListener() {},
    callListeners() {},
  };
}

function getSliderState(name) {
  return {
    name,
    scaledValue: 0.5,
    properties: { start: 0, end: 1, skew: 1, name, label: "", numSteps: 100, interval: 0 },
    valueChangedEvent: makeListenerList(),
    propertiesChangedEvent: { addListener() { return 0; }, removeListener() {} },
    getScaledValue() { return this.scaledValue; },
    getNormalisedValue() { return this.scaledValue; },
    setNormalisedValue(v) { this.scaledValue = v; this.valueChangedEvent.callListeners(); },
    sliderDragStarted() {},
    sliderDragEnded() {},
  };
}

function getToggleState(name) {
  return {
    name,
    value: false,
    valueChangedEvent: makeListenerList(),
    getValue() { return this.value; },
    setValue(v) { this.value = v; this.valueChangedEvent.callListeners(); },
  };
}

function getComboBoxState(name) {
  return {
    name,
    value: 0,
    properties: { choices: [] },
    valueChangedEvent: { addListener() { return 0; }, removeListener() {} },
    getChoiceIndex() { return 0; },
    setChoiceIndex(i) { this.value = i; },
  };
}

function getNativeFunction() {
  return null;
}

export function makeBrowserStubs() {
  return { getSliderState, getToggleState, getComboBoxState, getNativeFunction };
}
