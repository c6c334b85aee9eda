// The live displays the editor's timer drives: meters, spectrum, readouts, autogain light.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, frames } from "./harness.mjs";

const env = sharedBrowser();

const GREEN = "rgb(0, 255, 0)";
const AMBER = "rgb(255, 204, 0)";
const RED = "rgb(255, 0, 0)";
const WHITE = "rgb(255, 255, 255)";

/** What a user sees of one meter: bar scale and colour, peak line, peak text, clip light.
    Bar heights and peak lines move in whole pixels of the meter, so positions are compared
    to within a pixel.
    Colours are read from the inline styles the display functions set, not from the computed
    style, which is still inside its colour transition right after a change. */
function meterState(page, side) {
  return page.evaluate((prefix) => {
    const $ = (suffix) => document.getElementById(prefix + "-" + suffix);
    const text = $("peak-value");
    return {
      bar: Number((/scaleY\(([-\d.e]+)\)/.exec($("meter-bar").style.transform) || [0, NaN])[1]),
      barColour: $("meter-bar").style.backgroundColor,
      peakLine: Number((/translateY\((-?[\d.e-]+)px\)/.exec($("meter-peak").style.transform) || [0, NaN])[1]),
      peakColour: $("meter-peak").style.backgroundColor,
      text: text.textContent,
      textColour: text.style.color,
      textWeight: text.style.fontWeight,
      clip: $("peak-indicator").classList.contains("active"),
      height: $("meter-container").clientHeight,
    };
  }, side);
}

const meters = (page, ...values) => page.evaluate((v) => window.updateMeters(...v), values);

const withPage = (body) => env.withPage({}, body);

test("meters: levels, colours, peak texts and the clip light follow the edge cases", async () => {
  await withPage(async ({ page }) => {
    const height = (await meterState(page, "input")).height;
    assert.ok(height > 100, "the meter container is laid out");

    // [name, inputRMS, inputPeak, expected input state]; the peak is reset before each case.
    const cases = [
      ["floor after a reset", -60, -60, { bar: 0, barColour: GREEN, peakLine: 0, text: "-60.0", textColour: WHITE, textWeight: "600", clip: false }],
      ["a hair above 0 dB", -20, 0.04, { text: "+0.0", textColour: RED, textWeight: "700", clip: true, peakColour: RED }],
      ["exactly 0 dB", -20, 0, { text: "0.0", textColour: RED, textWeight: "700", clip: true }],
      ["+9 dB fills the bar", 9, 9, { bar: 1, barColour: RED, text: "+9.0", peakLine: -height }],
      ["-6 dB is red", -6, -6, { barColour: RED, peakColour: RED, text: "-6.0", textColour: WHITE, clip: false }],
      ["-6.1 dB is amber", -6.1, -6.1, { barColour: AMBER, peakColour: AMBER, text: "-6.1" }],
      ["-12 dB is amber", -12, -12, { barColour: AMBER, peakColour: AMBER }],
      ["below -12 dB is green", -12.1, -12.1, { barColour: GREEN, peakColour: GREEN, text: "-12.1" }],
      ["-27 dB sits at half the height", -27, -27, { bar: 0.5, peakLine: -height / 2 }],
    ];

    for (const [name, rms, peak, expected] of cases) {
      await page.click("#input-peak-value");
      await meters(page, rms, -60, peak, -60);
      const state = await meterState(page, "input");
      for (const [key, value] of Object.entries(expected)) {
        if (key === "peakLine") assert.ok(Math.abs(state.peakLine - value) <= 1, `${name}: peak line at ${state.peakLine}, not ${value}`);
        else if (key === "bar") assert.ok(Math.abs(state.bar - value) <= 1 / height, `${name}: bar at ${state.bar}, not ${value}`);
        else assert.equal(state[key], value, `${name}: ${key}`);
      }
      assert.equal((await meterState(page, "output")).text, "-60.0", `${name}: the output meter is untouched`);
    }
  });
});

test("meters: the page's hold keeps the highest peak and the clip light until a click resets it", async () => {
  await withPage(async ({ page }) => {
    for (const target of ["#input-peak-value", "#input-peak-indicator"]) {
      await page.click("#input-peak-value");
      await meters(page, -10, -60, 0.04, -60);
      await meters(page, -30, -60, -24, -60);
      let state = await meterState(page, "input");
      assert.equal(state.text, "+0.0", "the text holds the highest peak");
      assert.equal(state.clip, true, "the clip light stays lit");
      assert.ok(Math.abs(state.peakLine + (36 / 66) * state.height) <= 1, "the peak line follows the current peak");

      await page.click(target);
      state = await meterState(page, "input");
      assert.equal(state.clip, false, `a click on ${target} puts the clip light out`);
      assert.equal(state.text, "+0.0", "the text changes only with the next update");

      await meters(page, -30, -60, -24, -60);
      state = await meterState(page, "input");
      assert.equal(state.text, "-24.0", `after ${target}: the text shows the current peak`);
      assert.equal(state.textColour, WHITE);
    }
  });
});

test("spectrum: bands map onto 31 bars with a 5 % floor; short, long and odd band lists are safe", async () => {
  await withPage(async ({ page }) => {
    const scales = () => page.evaluate(() => Array.from(document.querySelectorAll("#spectrum-strip .spectrum-bar"),
      (bar) => Number((/scaleY\(([-\d.e]+)\)/.exec(bar.style.transform) || [0, NaN])[1])));
    const barHeight = await page.evaluate(() => document.querySelector("#spectrum-strip .spectrum-bar").clientHeight);
    assert.ok(barHeight > 40, "the bars are laid out");
    const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) <= 1 / barHeight, `${what}: ${actual}, not ${expected}`);

    const initial = await scales();
    assert.equal(initial.length, 31);

    const bands = Array.from({ length: 31 }, (_, i) => -60 + i * 2);
    bands[0] = -70;
    bands[1] = -30;
    bands[2] = 3;
    await page.evaluate((b) => window.updateSpectrum(b), bands);
    let shown = await scales();
    near(shown[0], 0.05, "-70 dB shows at the 5 % floor");
    near(shown[1], 0.5, "-30 dB shows at half height");
    near(shown[2], 1, "+3 dB shows at full height");
    near(shown[30], 1, "0 dB shows at full height");
    near(shown[10], 1 / 3, "-40 dB shows at a third");

    await page.evaluate(() => {
      window.updateSpectrum([-42, NaN, Infinity]);
      window.updateSpectrum(Array.from({ length: 40 }, () => -54));
      window.updateSpectrum(null);
      window.updateSpectrum("not bands");
      window.updateSpectrum(17);
      window.updateSpectrum();
      window.updateSpectrum([-42, NaN, "x"]);
    });
    shown = await scales();
    near(shown[0], 0.3, "a short list updates only its own bars");
    near(shown[1], 0.1, "a NaN band keeps the bar's last height");
    near(shown[2], 0.1, "a band that is no number keeps the bar's last height");
    near(shown[30], 0.1, "values beyond the 31st are ignored, the rest drawn");
  });
});

test("readouts: plate and bias texts are rewritten only when their values change", async () => {
  await withPage(async ({ page }) => {
    const texts = () => page.evaluate(() => [document.getElementById("plate-voltage").textContent,
      document.getElementById("bias-current").textContent]);
    assert.deepEqual(await texts(), ["450V", "25mA"]);

    await page.evaluate(() => {
      window.__rewrites = { plate: 0, bias: 0 };
      for (const [id, key] of [["plate-voltage", "plate"], ["bias-current", "bias"]]) {
        new MutationObserver((records) => { window.__rewrites[key] += records.length; })
          .observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
      }
    });
    const rewrites = async () => {
      await frames(page, 1);
      return page.evaluate(() => ({ ...window.__rewrites }));
    };

    await page.evaluate(() => window.updateVoltageMeters(110, 440, 32));
    assert.deepEqual(await texts(), ["440V", "32mA"]);
    const first = await rewrites();
    assert.ok(first.plate > 0 && first.bias > 0, "the first call writes both");

    await page.evaluate(() => { for (let i = 0; i < 20; ++i) window.updateVoltageMeters(110, 440, 32); });
    assert.deepEqual(await rewrites(), first, "repeated values rewrite nothing");

    await page.evaluate(() => window.updateVoltageMeters(110, 440, 33));
    const afterBias = await rewrites();
    assert.equal(afterBias.plate, first.plate, "a bias change leaves the plate text alone");
    assert.ok(afterBias.bias > first.bias);
    assert.deepEqual(await texts(), ["440V", "33mA"]);

    await page.evaluate(() => {
      window.updateVoltageMeters(115, NaN, Infinity);
      window.updateVoltageMeters(115, "460", null);
      window.updateVoltageMeters();
    });
    assert.deepEqual(await texts(), ["440V", "33mA"], "bad values keep the last good texts");
  });
});

test("autogain light: off, blinking amber, green; unknown states are off, bad input changes nothing", async () => {
  await withPage(async ({ page }) => {
    const light = () => page.evaluate(() => {
      const led = document.getElementById("autogain-status-led");
      return { classes: [...led.classList].filter((c) => c !== "autogain-status-led").join(" "),
               animation: getComputedStyle(led).animationName };
    });
    assert.deepEqual(await light(), { classes: "", animation: "none" });

    const steps = [
      [1, "calibrating"],
      [1, "calibrating"],
      [2, "locked"],
      [3, ""],
      [1, "calibrating"],
      [0, ""],
      [2, "locked"],
      [NaN, "locked"],
      ["2", "locked"],
      [undefined, "locked"],
      [-1, ""],
    ];
    for (const [status, expected] of steps) {
      await page.evaluate((s) => window.updateAutogainStatus(s === "NaN" ? NaN : s), Number.isNaN(status) ? "NaN" : status);
      assert.equal((await light()).classes, expected, `after status ${String(status)}`);
    }

    await page.evaluate(() => window.updateAutogainStatus(1));
    assert.notEqual((await light()).animation, "none", "calibrating blinks");
  });
});

test("bad meter input leaves the last good state and throws nothing", async () => {
  await withPage(async ({ page, console: lines }) => {
    await meters(page, -20, -18, -10, -8);
    const good = await meterState(page, "input");

    const thrown = await page.evaluate(() => {
      const calls = [
        () => window.updateMeters(NaN, NaN, NaN, NaN),
        () => window.updateMeters(),
        () => window.updateMeters("loud", {}, null, [1]),
        () => window.updateMeters(-20, -18, Infinity, Infinity),
      ];
      return calls.map((call) => { try { call(); return null; } catch (error) { return String(error); } });
    });
    assert.deepEqual(thrown, [null, null, null, null]);
    assert.deepEqual(await meterState(page, "input"), good);
    assert.ok(!lines.some((line) => line.startsWith("[DISPLAYS]")), "nothing was logged as failed");

    await meters(page, -Infinity, -60, -Infinity, -60);
    const silent = await meterState(page, "input");
    assert.equal(silent.bar, 0, "minus infinity is silence");
    assert.equal(silent.text, "-10.0", "the hold keeps the last real peak");
  });
});

test("moving meters and spectrum cause no layout; one update of both costs little", async () => {
  await withPage(async ({ page }) => {
    await frames(page, 5);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const layouts = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "LayoutCount").value;

    // The peak stays put, so no text changes: only transforms and colours move.
    await meters(page, -30, -30, -6, -6);
    await frames(page, 2);
    const before = await layouts();
    for (let i = 0; i < 30; ++i) {
      await page.evaluate((k) => {
        window.updateMeters(-40 + (k % 7) * 5, -35 + (k % 5) * 6, -6, -6);
        window.updateSpectrum(Array.from({ length: 31 }, (_, b) => -60 + ((b * 7 + k * 13) % 60)));
      }, i);
      await frames(page, 1);
    }
    assert.equal(await layouts() - before, 0, "display updates laid nothing out");

    // The page's clock is coarse (tens of microseconds), so calls are timed in batches.
    const median = await page.evaluate(() => {
      const bands = Array.from({ length: 31 }, (_, b) => -60 + b * 2);
      const perCall = [];
      let k = 0;
      for (let batch = 0; batch < 60; ++batch) {
        const start = performance.now();
        for (let i = 0; i < 100; ++i, ++k) {
          window.updateMeters(-40 + (k % 40), -30 + (k % 30), -6 - (k % 3), -5 - (k % 4));
          bands[k % 31] = -60 + (k % 60);
          window.updateSpectrum(bands);
        }
        perCall.push((performance.now() - start) / 100);
      }
      perCall.sort((a, b) => a - b);
      return perCall[perCall.length >> 1];
    });
    console.log(`# updateMeters + updateSpectrum: median ${(median * 1000).toFixed(1)} µs per call`);
    assert.ok(median < 0.5, `median ${median} ms per call`);
  });
});
