// The controls: each binding's gesture and the value it sends through its relay, each relay
// value and the picture it gives, the snapping edge of the drags, the OS menu's starred items,
// the keyboard, values that arrive before or long after the bindings, and what a knob drag costs.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, openPage, frames, waitForPage, waitForTransitions } from "./harness.mjs";
import { installLayoutProbe } from "./layout-probe.mjs";

const env = sharedBrowser();

/**
 * Opens the page in a window of the default height that is wide enough for both panels at the
 * start scale of 0.8; circuit: open the circuit panel first (its controls are hidden when collapsed).
 */
async function withPage(options, body, { circuit = false } = {}) {
  const app = await openPage(env.browser, env.server, { viewport: { width: 680, height: 578 }, ...options });
  try {
    await app.page.waitForFunction(() => (window.__timingLog || []).some((l) => l.includes("All JS initialization complete")));
    await frames(app.page, 2);
    if (circuit) await expand(app.page, "center-toggle", "center-panel");
    await body(app);
    assert.deepEqual(app.errors, [], "no script error in the page");
  } finally {
    await app.close();
  }
}

/** The values the page has sent through a relay, in order (scaled for sliders). */
const sent = (app, name) => app.page.evaluate((n) => window.__fakeNative.relayEvents
  .filter((e) => e.name === n && e.payload.eventType === "valueChanged").map((e) => e.payload.value), name);

const relayEventTypes = (app, name) => app.page.evaluate((n) => window.__fakeNative.relayEvents
  .filter((e) => e.name === n && e.payload.eventType !== "requestInitialUpdate").map((e) => e.payload.eventType), name);

const clearRecords = (app) => app.page.evaluate(() => { window.__fakeNative.relayEvents.length = 0; window.__fakeNative.calls.length = 0; });

const relayValue = (app, name) => app.page.evaluate((n) => window.__fakeNative.relayValue(n), name);

/** Lets the fake's echo of every value sent come back to the page, and the page draw it. */
const settle = async (app) => {
  await waitForPage(app.page, () => window.__fakeNative.echoesDue === 0, null, "the echo of the values the page sent");
  await frames(app.page, 1);
};

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  assert.ok(box, selector + " is laid out");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Drags vertically by dy screen pixels, one pixel per move event, with Shift held when asked. */
async function dragKnob(page, selector, dy, { shift = false } = {}) {
  const c = await centreOf(page, selector);
  await page.mouse.move(c.x, c.y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.down();
  const direction = Math.sign(dy);
  for (let i = 1; i <= Math.abs(dy); i++) await page.mouse.move(c.x, c.y + direction * i);
  await page.mouse.up();
  if (shift) await page.keyboard.up("Shift");
}

async function wheel(page, selector, deltaX, deltaY, { shift = false } = {}) {
  const c = await centreOf(page, selector);
  await page.mouse.move(c.x, c.y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.wheel(deltaX, deltaY);
  if (shift) await page.keyboard.up("Shift");
}

async function modifierClick(page, selector, modifier) {
  const c = await centreOf(page, selector);
  await page.keyboard.down(modifier);
  await page.mouse.click(c.x, c.y);
  await page.keyboard.up(modifier);
}

/** Opens a panel and waits until it has its expanded width. */
async function expand(page, toggleId, panelId) {
  await page.click("#" + toggleId);
  await page.waitForFunction((id) => document.getElementById(id).offsetWidth === 182, panelId);
  // Its controls take input once the panel's content has faded in.
  await waitForTransitions(page, "#" + panelId);
}

const picture = (page) => page.evaluate(() => {
  const turn = (selector) => document.querySelector(selector).style.transform;
  const attr = (id, name) => document.getElementById(id).getAttribute(name);
  const lit = (id) => Array.from(document.querySelectorAll("#" + id + "-container .led-indicator"))
    .map((led) => (led.classList.contains("active") ? 1 : 0)).join("");
  return {
    bass: [turn("#bass-knob .knob-inner"), attr("bass-knob", "aria-valuenow")],
    preamp: [turn("#preamp-knob .knob-inner"), attr("preamp-knob", "aria-valuenow")],
    bias: [turn("#bias-knob .knob-inner"), attr("bias-knob", "aria-valuenow")],
    variac: [turn("#variac-knob .knob-inner"), attr("variac-knob", "aria-valuenow")],
    gainBoost: [turn("#mod-gain-boost .switch-inner"), lit("mod-gain-boost")],
    warmth: [turn("#mod-input-warmth .switch-inner"), lit("mod-input-warmth")],
    beef: [document.getElementById("mod-beef").classList.contains("active"), attr("mod-beef", "aria-checked")],
    autogain: [document.getElementById("autogain-toggle").classList.contains("active"), attr("autogain-toggle", "aria-checked")],
    power: document.getElementById("bypass-btn").classList.contains("active"),
    spectrum: [document.getElementById("spectrum-toggle").classList.contains("active"),
      attr("spectrum-toggle", "aria-pressed"), document.getElementById("spectrum-strip").style.opacity],
    inputTrim: document.getElementById("input-trim-knob").style.transform,
    os: document.getElementById("oversampling-selector-toggle").textContent,
  };
});

describe("relay values drive the pictures", () => {
  test("each relay value gives its angle, lights, classes and aria state", async () => {
    await withPage({}, async (app) => {
      // The processor's defaults as the editor reports them at start.
      assert.deepEqual(await picture(app.page), {
        bass: ["rotate(0deg)", "5.0"],
        preamp: ["rotate(-12.2727deg)", "5.0"],
        bias: ["rotate(0deg)", "50.0"],
        variac: ["rotate(135deg)", "2"],
        gainBoost: ["rotate(-45deg)", "100"],
        warmth: ["rotate(-45deg)", "1000"],
        beef: [false, "false"],
        autogain: [true, "true"],
        power: true,
        spectrum: [true, "true", "1"],
        inputTrim: "rotate(0deg)",
        os: "1x",
      });

      const cases = [
        ["bass", 2.5, "bass", ["rotate(-67.5deg)", "2.5"]],
        ["preamp_gain", 11, "preamp", ["rotate(135deg)", "11.0"]],
        ["bias_adjust", 0, "bias", ["rotate(-135deg)", "0.0"]],
        // VARIAC turns by position; its aria value stays the markup's.
        ["variac_voltage", 0, "variac", ["rotate(-135deg)", "2"]],
        ["variac_voltage", 3, "variac", ["rotate(67.5deg)", "2"]],
        ["mod_gain_boost", 2, "gainBoost", ["rotate(45deg)", "001"]],
        ["mod_input_warmth", 1, "warmth", ["rotate(-15deg)", "0100"]],
        ["mod_input_warmth", 2, "warmth", ["rotate(15deg)", "0010"]],
        ["mod_beef", true, "beef", [true, "true"]],
        ["autogain", false, "autogain", [false, "false"]],
        ["bypass", true, "power", false],
        ["spectrum_viz", false, "spectrum", [false, "false", "0.3"]],
        ["input_trim", 12, "inputTrim", "rotate(135deg)"],
        ["oversampling", 3, "os", "8x"],
      ];
      for (const [relay, value, key, expected] of cases) {
        await app.pushRelay(relay, value);
        assert.deepEqual((await picture(app.page))[key], expected, relay + " = " + value);
      }
    });
  });

  test("values outside the range are clamped and junk is ignored, without an error", async () => {
    await withPage({}, async (app) => {
      const emit = (kind, name, value) => app.page.evaluate(([k, n, v]) => window.__JUCE__.backend.emitByBackend(
        "__juce__" + k + n, JSON.stringify({ eventType: "valueChanged", value: v })), [kind, name, value]);

      await emit("slider", "bass", 42);
      assert.deepEqual((await picture(app.page)).bass, ["rotate(135deg)", "10.0"]);
      await emit("slider", "bass", -3);
      assert.deepEqual((await picture(app.page)).bass, ["rotate(-135deg)", "0.0"]);
      await emit("slider", "bass", "not a number");
      assert.deepEqual((await picture(app.page)).bass, ["rotate(-135deg)", "0.0"], "a junk value leaves the knob alone");
      await emit("slider", "variac_voltage", 9);
      assert.equal((await picture(app.page)).variac[0], "rotate(135deg)");
      await emit("comboBox", "mod_gain_boost", 7);
      assert.deepEqual((await picture(app.page)).gainBoost, ["rotate(45deg)", "001"]);
      await emit("comboBox", "oversampling", -2);
      assert.equal((await picture(app.page)).os, "1x");
    });
  });
});

describe("gestures send values", () => {
  test("knob drags: one pixel steps BASS by one step, a Shift-drag of one pixel per event does not move it", async () => {
    await withPage({}, async (app) => {
      await dragKnob(app.page, "#bass-knob", -10);
      await settle(app);
      assert.equal(await relayValue(app, "bass"), 6, "ten pixels up at 0.009 each snap to ten steps");
      assert.deepEqual((await picture(app.page)).bass, ["rotate(27deg)", "6.0"]);
      const types = await relayEventTypes(app, "bass");
      assert.equal(types[0], "sliderDragStarted");
      assert.equal(types.at(-1), "sliderDragEnded");
      assert.equal(types.filter((t) => t === "sliderDragStarted").length, 1);

      await clearRecords(app);
      await dragKnob(app.page, "#bass-knob", -10, { shift: true });
      await settle(app);
      assert.equal(await relayValue(app, "bass"), 6, "0.02 per pixel is under half a step and snaps back");
      assert.ok((await sent(app, "bass")).every((v) => Math.abs(v - 6) < 1e-9));

      // A trim's Shift step is 0.048 dB, under half of its 0.1 dB step too.
      await dragKnob(app.page, "#output-trim-knob", -8, { shift: true });
      await settle(app);
      assert.equal(await relayValue(app, "output_trim"), 0);
    });
  });

  test("a drag past the end stops at the end and sends the end again", async () => {
    await withPage({}, async (app) => {
      await dragKnob(app.page, "#treble-knob", 80);
      await settle(app);
      assert.equal(await relayValue(app, "treble"), 0);
      const values = await sent(app, "treble");
      assert.ok(values.slice(-10).every((v) => v === 0), "further moves keep sending 0");
      assert.deepEqual((await app.page.evaluate(() => document.querySelector("#treble-knob .knob-inner").style.transform)), "rotate(-135deg)");

      await dragKnob(app.page, "#master-knob", -150);
      await settle(app);
      assert.equal(await relayValue(app, "master_volume"), 11);
    });
  });

  test("wheel steps: 0.04, 0.01 with Shift, and a horizontal-only wheel counts as up", async () => {
    await withPage({}, async (app) => {
      const cases = [
        ["#bass-knob", "bass", 0, -100, false, 5.4],
        ["#bass-knob", "bass", 0, 100, false, 5.0],
        ["#bass-knob", "bass", 0, -100, true, 5.1],
        ["#bass-knob", "bass", 40, 0, false, 5.5],
        ["#input-trim-knob", "input_trim", 0, 100, false, -1], // 0.04 of 24 dB, snapped to 0.1 dB
        ["#variac-knob", "variac_voltage", 0, 100, false, 3],
        ["#variac-knob", "variac_voltage", 30, 0, false, 4],
        ["#mod-gain-boost", "mod_gain_boost", 30, 0, false, 1],
        ["#mod-beef", "mod_beef", 30, 0, false, true],
        ["#mod-beef", "mod_beef", 0, 100, false, false],
      ];
      for (const [selector, relay, dx, dy, shift, expected] of cases) {
        await wheel(app.page, selector, dx, dy, { shift });
        await settle(app);
        const value = await relayValue(app, relay);
        if (typeof expected === "number") assert.ok(Math.abs(value - expected) < 1e-6, `${selector} ${dx},${dy}: ${value} != ${expected}`);
        else assert.equal(value, expected, `${selector} ${dx},${dy}`);
      }
      assert.equal(await app.page.evaluate(() => window.scrollY), 0, "the page does not scroll");
    }, { circuit: true });
  });

  test("Ctrl-click, Cmd-click and double-click reset to the middle of the range", async () => {
    await withPage({}, async (app) => {
      // Moved away first, so each reset is seen.
      for (const [relay, value] of [["preamp_gain", 2], ["bias_adjust", 80], ["input_trim", -6], ["variac_voltage", 4], ["master_volume", 1]])
        await app.pushRelay(relay, value);

      const cases = [
        ["#preamp-knob", "Control", "preamp_gain", 5.5],
        ["#bias-knob", "Meta", "bias_adjust", 50],
        ["#input-trim-knob", "Control", "input_trim", 0],
        ["#variac-knob", "Control", "variac_voltage", 2],
      ];
      for (const [selector, modifier, relay, expected] of cases) {
        await modifierClick(app.page, selector, modifier);
        await settle(app);
        assert.equal(await relayValue(app, relay), expected, selector);
      }
      assert.deepEqual(await relayEventTypes(app, "preamp_gain"), ["valueChanged"], "a reset is not wrapped in drag notifications");

      await app.page.dblclick("#master-knob");
      await settle(app);
      assert.equal(await relayValue(app, "master_volume"), 5.5);
    }, { circuit: true });
  });

  test("presses step, wrap and toggle", async () => {
    await withPage({}, async (app) => {
      await app.pushRelay("variac_voltage", 4);
      await app.page.click("#variac-knob");
      await settle(app);
      assert.equal(await relayValue(app, "variac_voltage"), 0, "120V steps to 90V");
      await app.page.click("#variac-knob");
      await settle(app);
      assert.equal(await relayValue(app, "variac_voltage"), 1);

      await app.pushRelay("mod_gain_boost", 2);
      await app.page.click("#mod-gain-boost");
      await settle(app);
      assert.equal(await relayValue(app, "mod_gain_boost"), 0, "Insane wraps to Off");

      await wheel(app.page, "#mod-input-warmth", 0, 100);
      await settle(app);
      assert.equal(await relayValue(app, "mod_input_warmth"), 0, "wheel down at Stock stays at Stock");
      await app.page.click("#mod-input-warmth");
      await settle(app);
      assert.equal(await relayValue(app, "mod_input_warmth"), 1);
      assert.deepEqual((await picture(app.page)).warmth, ["rotate(-15deg)", "0100"]);

      await app.page.click("#mod-tight-bass");
      await settle(app);
      assert.equal(await relayValue(app, "mod_tight_bass"), true);
      assert.equal(await app.page.getAttribute("#mod-tight-bass", "aria-checked"), "true");

      await app.page.click("#bypass-btn");
      await settle(app);
      assert.equal(await relayValue(app, "bypass"), true);
      assert.equal((await picture(app.page)).power, false, "POWER goes dark while bypassed");

      await app.page.click("#spectrum-toggle");
      await settle(app);
      assert.equal(await relayValue(app, "spectrum_viz"), false);
      assert.deepEqual((await picture(app.page)).spectrum, [false, "false", "0.3"]);

      await app.page.click("#autogain-toggle");
      await settle(app);
      assert.equal(await relayValue(app, "autogain"), false);
    }, { circuit: true });
  });

  test("a picture follows the relay, not the gesture", async () => {
    await withPage({}, async (app) => {
      // The editor refuses the change: the knob must not move.
      await app.page.evaluate(() => { window.__fakeNative.relayEvents.length = 0; window.__fakeNative.dropRelayChanges = true; });
      await app.page.click("#mod-beef");
      await dragKnob(app.page, "#bass-knob", -20);
      await settle(app);
      const p = await picture(app.page);
      assert.deepEqual(p.beef, [false, "false"]);
      assert.deepEqual(p.bass, ["rotate(0deg)", "5.0"]);
    }, { circuit: true });
  });
});

describe("OS menu", () => {
  test("a starred item keeps its star until the factor changes elsewhere", async () => {
    await withPage({}, async (app) => {
      const pick = async (text) => {
        await app.page.click("#oversampling-selector-toggle");
        await app.page.click(`#oversampling-selector-menu .custom-dropdown-item:text-is("${text}")`);
        await settle(app);
      };
      const shown = () => app.page.evaluate(() => [document.getElementById("oversampling-selector-toggle").textContent,
        Array.from(document.querySelectorAll("#oversampling-selector-menu .selected")).map((i) => i.textContent)]);

      await pick("4x*");
      assert.equal(await relayValue(app, "oversampling"), 2);
      assert.deepEqual(await shown(), ["4x*", ["4x*"]]);

      await app.pushRelay("oversampling", 1);
      assert.deepEqual(await shown(), ["2x", ["2x"]]);

      await pick("8x");
      assert.equal(await relayValue(app, "oversampling"), 3);
      assert.deepEqual(await shown(), ["8x", ["8x"]]);
      await pick("2x*");
      assert.equal(await relayValue(app, "oversampling"), 1);
      assert.deepEqual(await shown(), ["2x*", ["2x*"]]);
    });
  });
});

describe("keyboard", () => {
  test("End on BASS sends the top of the range; arrows step; Enter presses switches and panel buttons", async () => {
    await withPage({}, async (app) => {
      await app.page.focus("#bass-knob");
      await app.page.keyboard.press("End");
      assert.equal(parseFloat(await app.page.getAttribute("#bass-knob", "aria-valuenow")), 10);
      await settle(app);
      assert.equal(await relayValue(app, "bass"), 10);
      assert.deepEqual((await sent(app, "bass")).at(-1), 10);

      await app.page.keyboard.press("ArrowDown");
      await settle(app);
      assert.equal(await relayValue(app, "bass"), 9.9);
      await app.page.keyboard.press("Home");
      await settle(app);
      assert.equal(await relayValue(app, "bass"), 0);

      // The trims have no keyboard handling.
      await app.page.focus("#input-trim-knob");
      await app.page.keyboard.press("End");
      await settle(app);
      assert.equal(await relayValue(app, "input_trim"), 0);

      await app.page.focus("#mod-plexi-mid");
      await app.page.keyboard.press("Enter");
      await settle(app);
      assert.equal(await relayValue(app, "mod_plexi_mid"), true);
      await app.page.focus("#bypass-btn");
      await app.page.keyboard.press("Enter");
      await settle(app);
      assert.equal(await relayValue(app, "bypass"), true);

      await app.page.focus("#right-toggle");
      await app.page.keyboard.press("Enter");
      await app.page.waitForFunction(() => !document.getElementById("right-panel").classList.contains("collapsed"));
      await app.page.waitForFunction(() => document.getElementById("right-toggle").getAttribute("aria-expanded") === "true");
      await app.page.click("#right-toggle");
      await app.page.waitForFunction(() => document.getElementById("right-toggle").getAttribute("aria-expanded") === "false");
    }, { circuit: true });
  });
});

describe("values that arrive before or after the bindings", () => {
  const preset = { bass: 2, preamp_gain: 11, variac_voltage: 1, mod_gain_boost: 1, bypass: true, oversampling: 2, input_trim: -12 };
  const expected = {
    bass: "rotate(-81deg)", preamp: "rotate(135deg)", variac: "rotate(-67.5deg)",
    gainBoost: ["rotate(0deg)", "010"], power: false, os: "4x", inputTrim: "rotate(-135deg)",
  };
  const shownState = async (page) => {
    const p = await picture(page);
    return { bass: p.bass[0], preamp: p.preamp[0], variac: p.variac[0], gainBoost: p.gainBoost, power: p.power, os: p.os, inputTrim: p.inputTrim };
  };

  test("answered at once, before any listener is bound: the controls still show the processor's values", async () => {
    await withPage({ fake: { relayValues: preset, relayAnswers: "at-once" } }, async (app) => {
      assert.deepEqual(await shownState(app.page), expected);
    });
  });

  test("answered late: the markup state until the answers come, then the processor's values", async () => {
    await withPage({ fake: { relayValues: preset, relayAnswers: "held" } }, async (app) => {
      const before = await picture(app.page);
      assert.deepEqual([before.bass[0], before.power, before.os, before.gainBoost[0]], ["", true, "1x", ""]);
      await app.page.evaluate(() => window.__fakeNative.releaseRelays());
      await settle(app);
      assert.deepEqual(await shownState(app.page), expected);
    });
  });
});

describe("speed", () => {
  test("a knob drag changes one transform per event and queries no layout", async () => {
    await withPage({}, async (app) => {
      const c = await centreOf(app.page, "#middle-knob");
      await app.page.mouse.move(c.x, c.y);
      await app.page.mouse.down();
      await installLayoutProbe(app.page);
      const cdp = await app.context.newCDPSession(app.page);
      await cdp.send("Performance.enable");
      const metric = async (name) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === name).value;
      const layoutsBefore = await metric("LayoutCount");
      for (let i = 1; i <= 60; i++) await app.page.mouse.move(c.x, c.y - i);
      await settle(app);
      const layouts = (await metric("LayoutCount")) - layoutsBefore;
      const queries = await app.page.evaluate(() => window.__layoutProbe.stop());
      await app.page.mouse.up();
      console.log(`# knob drag: 60 moves, ${queries} layout queries from script, ${layouts} layouts`);
      assert.equal(queries, 0);
      assert.ok(layouts <= 2, "turning a knob lays nothing out: " + layouts);
    });
  });
});
