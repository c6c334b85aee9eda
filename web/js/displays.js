// Live readouts pushed by the editor's timer: level meters, spectrum, plate and bias
// readouts and the autogain light. These run about 30 times a second for as long as the
// window is open, so they only touch transforms and colours (never layout), write texts
// and classes only when they change, and never throw back into the editor's call.

const METER_FLOOR_DB = -60;
const METER_CEILING_DB = 6;
const METER_RANGE_DB = METER_CEILING_DB - METER_FLOOR_DB;
const MISSING_CONTAINER_HEIGHT = 200;

const SPECTRUM_FLOOR_DB = -60;
const SPECTRUM_MIN_SCALE = 0.05;

const RED = '#ff0000';
const AMBER = '#ffcc00';
const GREEN = '#00ff00';

/** Height fraction of a dB value on the meter scale, -60 dB at the bottom and +6 dB at the top. */
export function levelFraction(db) {
  const clamped = Math.min(Math.max(db, METER_FLOOR_DB), METER_CEILING_DB);
  return (clamped - METER_FLOOR_DB) / METER_RANGE_DB;
}

/** Colour of a bar or peak line for a dB value. */
export function levelColour(db) {
  if (db >= -6) return RED;
  if (db >= -12) return AMBER;
  return GREEN;
}

/** The peak text for a held value: "-∞", or one decimal with a "+" above 0 dB. */
export function formatPeak(db) {
  if (db === -Infinity) return '-∞';
  const text = db.toFixed(1);
  return db > 0 ? '+' + text : text;
}

/** A height fraction rounded to whole pixels of a box this high: changes smaller than a pixel
  cannot be seen, and skipping them spares the web view a repaint at every tick. */
function toWholePixels(fraction, height) {
  return height > 0 ? Math.round(fraction * height) / height : fraction;
}

/** A level the displays can draw: any number but NaN; infinities clamp like any other level. */
function isLevel(value) {
  return typeof value === 'number' && !Number.isNaN(value);
}

class LevelMeter {
  constructor(prefix) {
    this.bar = document.getElementById(prefix + '-meter-bar');
    this.peakLine = document.getElementById(prefix + '-meter-peak');
    this.peakText = document.getElementById(prefix + '-peak-value');
    this.clipIndicator = document.getElementById(prefix + '-peak-indicator');
    this.container = document.getElementById(prefix + '-meter-container');
    this.containerHeight = this.container ? this.container.clientHeight : MISSING_CONTAINER_HEIGHT;

    this.hold = -Infinity;
    this.barScale = null;
    this.barColour = null;
    this.peakOffset = null;
    this.peakColour = null;
    this.text = null;
    this.textIsHot = null;
    this.clipLit = false;

    const reset = () => this.resetPeak();
    if (this.peakText) this.peakText.addEventListener('click', reset);
    if (this.clipIndicator) this.clipIndicator.addEventListener('click', reset);
  }

  resetPeak() {
    this.hold = -Infinity;
    this.clipLit = false;
    if (this.clipIndicator) this.clipIndicator.classList.remove('active');
  }

  update(rms, peak) {
    if (isLevel(rms) && this.bar) {
      const scale = toWholePixels(levelFraction(rms), this.containerHeight);
      if (scale !== this.barScale) {
        this.barScale = scale;
        this.bar.style.transform = 'scaleY(' + scale + ')';
      }
      const colour = levelColour(rms);
      if (colour !== this.barColour) {
        this.barColour = colour;
        this.bar.style.backgroundColor = colour;
      }
    }

    // A positive infinity is no peak anyone can read off a meter: it is dropped, so the
    // text never reads "+Infinity" and the hold is not pinned for good.
    if (!isLevel(peak) || peak === Infinity) return;

    if (this.peakLine) {
      const offset = -Math.round(levelFraction(peak) * this.containerHeight);
      if (offset !== this.peakOffset) {
        this.peakOffset = offset;
        this.peakLine.style.transform = 'translateY(' + offset + 'px)';
      }
      const colour = levelColour(peak);
      if (colour !== this.peakColour) {
        this.peakColour = colour;
        this.peakLine.style.backgroundColor = colour;
      }
    }

    this.hold = Math.max(this.hold, peak);

    if (this.hold >= 0 && !this.clipLit && this.clipIndicator) {
      this.clipLit = true;
      this.clipIndicator.classList.add('active');
    }

    if (this.peakText) {
      const shown = Math.max(this.hold, peak);
      const text = formatPeak(shown);
      if (text !== this.text) {
        this.text = text;
        this.peakText.textContent = text;
      }
      const hot = shown >= 0;
      if (hot !== this.textIsHot) {
        this.textIsHot = hot;
        this.peakText.style.color = hot ? RED : '#ffffff';
        this.peakText.style.fontWeight = hot ? '700' : '600';
      }
    }
  }
}

class Spectrum {
  constructor() {
    const strip = document.getElementById('spectrum-strip');
    this.bars = strip ? Array.from(strip.querySelectorAll('.spectrum-bar')) : [];
    this.scales = this.bars.map(() => null);
    this.barHeight = this.bars.length > 0 ? this.bars[0].clientHeight : 0;
  }

  update(bands) {
    if (bands == null || typeof bands.length !== 'number') return;

    const count = Math.min(this.bars.length, bands.length);
    for (let i = 0; i < count; ++i) {
      const level = bands[i];
      if (!isLevel(level)) continue;

      const clamped = Math.min(Math.max(level, SPECTRUM_FLOOR_DB), 0);
      const scale = Math.max(SPECTRUM_MIN_SCALE, toWholePixels((clamped - SPECTRUM_FLOOR_DB) / -SPECTRUM_FLOOR_DB, this.barHeight));
      if (scale !== this.scales[i]) {
        this.scales[i] = scale;
        this.bars[i].style.transform = 'scaleY(' + scale + ')';
      }
    }
  }
}

class Readout {
  constructor(id, unit) {
    this.element = document.getElementById(id);
    this.unit = unit;
    this.lastValue = -1;
  }

  update(value) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return;
    if (value === this.lastValue) return;
    this.lastValue = value;
    if (this.element) this.element.textContent = value + this.unit;
  }
}

const AUTOGAIN_CLASSES = { 1: 'calibrating', 2: 'locked' };

class AutogainLight {
  constructor() {
    this.element = document.getElementById('autogain-status-led');
    this.lastStatus = -1;
  }

  update(status) {
    if (typeof status !== 'number' || Number.isNaN(status)) return;
    if (status === this.lastStatus) return;
    this.lastStatus = status;
    if (!this.element) return;

    this.element.classList.remove('calibrating', 'locked');
    const stateClass = AUTOGAIN_CLASSES[status];
    if (stateClass) this.element.classList.add(stateClass);
  }
}

function guarded(name, fn) {
  return function (...args) {
    try {
      fn(...args);
    } catch (error) {
      console.error('[DISPLAYS] ' + name + ' failed:', error);
    }
  };
}

/** Finds the display elements, measures the two meter containers once, installs the peak
  resets and publishes the four functions the editor's timer calls. */
export function setupDisplays(ctx) {
  const input = new LevelMeter('input');
  const output = new LevelMeter('output');
  const spectrum = new Spectrum();
  const plate = new Readout('plate-voltage', 'V');
  const bias = new Readout('bias-current', 'mA');
  const autogain = new AutogainLight();

  window.updateMeters = guarded('updateMeters', (inputRms, outputRms, inputPeak, outputPeak) => {
    input.update(inputRms, inputPeak);
    output.update(outputRms, outputPeak);
  });

  window.updateSpectrum = guarded('updateSpectrum', (bands) => spectrum.update(bands));

  // The mains voltage comes along but the page has no display for it.
  window.updateVoltageMeters = guarded('updateVoltageMeters', (acVoltage, plateVoltage, biasCurrent) => {
    plate.update(plateVoltage);
    bias.update(biasCurrent);
  });

  window.updateAutogainStatus = guarded('updateAutogainStatus', (status) => autogain.update(status));

  return { input, output, spectrum, plate, bias, autogain };
}
