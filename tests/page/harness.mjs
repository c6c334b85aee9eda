// Page tests' harness: a loopback HTTP server serving the assembled page, JUCE's two bridge
// scripts and the logo as the editor's resource provider does; Debian's Chromium driven by
// Playwright; and the fake native side (fake-native.js) installed into every page.
import { createServer } from "node:http";
import { readFileSync, existsSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

export const PAGE_FILE = process.env.VOLTBLOOM_PAGE || join(root, "build/page/index.html");
const BRIDGE_DIR = process.env.VOLTBLOOM_JUCE_BRIDGE_DIR
  || join(root, ".deps/juce-8.0.6+ds/modules/juce_gui_extra/native/javascript");
export const ARTEFACT_DIR = process.env.VOLTBLOOM_PAGE_ARTEFACTS || join(root, "build/artefacts/page");

const CHROMIUM = process.env.VOLTBLOOM_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

const fakeNativeSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "fake-native.js"), "utf8").trim();

function mustRead(path) {
  if (!existsSync(path)) throw new Error("missing " + path + " (build the page first: cmake --build build --target voltbloom_page)");
  return readFileSync(path);
}

/** Starts the page server on a free loopback port; `files` overrides or adds paths. */
export async function startServer(files = {}) {
  const table = {
    "/": () => [mustRead(PAGE_FILE), "text/html"],
    "/index.html": () => [mustRead(PAGE_FILE), "text/html"],
    "/js/juce/index.js": () => [mustRead(join(BRIDGE_DIR, "index.js")), "text/javascript"],
    "/js/juce/check_native_interop.js": () => [mustRead(join(BRIDGE_DIR, "check_native_interop.js")), "text/javascript"],
    "/orvel-audio-logo.png": () => [mustRead(join(root, "web/orvel-audio-logo.png")), "image/png"],
  };
  for (const [path, entry] of Object.entries(files)) table[path] = entry === null ? null : () => entry;

  const requests = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    requests.push(path);
    const entry = table[path];
    if (!entry) {
      response.writeHead(404).end();
      return;
    }
    const [body, type] = entry();
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return {
    url: "http://127.0.0.1:" + port + "/",
    requests,
    close: () => new Promise((ok) => { server.closeAllConnections?.(); server.close(() => ok()); }),
  };
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}

/**
 * One page server and one browser for a whole test file: started before its first test and
 * closed after its last. Read `server` and `browser` off the returned object inside tests;
 * `whenStarted` runs once both are up (a test file's own shared page, say).
 */
export function sharedBrowser(whenStarted = async () => {}) {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
    await whenStarted(shared);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  /** Opens a page, runs `body` on it, requires that no script error happened, closes it. */
  shared.withPage = async (options, body) => {
    const opened = await openPage(shared.browser, shared.server, options);
    try {
      await body(opened);
      assert.deepEqual(opened.errors, [], "no page errors");
    } finally {
      await opened.close();
    }
  };
  return shared;
}

/**
 * Opens the page in a fresh context. mode "app" installs the fake native side (the page as
 * the editor shows it); mode "browser" opens it as an ordinary browser would.
 * Options: viewport {width, height}; fake: options for the fake native side (holdReplies,
 * userPresets, presetHints); waitForReveal: wait until the page has asked for the reveal;
 * initScript: a function run in the page before any of its own scripts.
 */
export async function openPage(browser, server, { mode = "app", viewport = { width: 483, height: 578 }, fake = {},
                                                   waitForReveal = true, hasTouch = false, initScript = null } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, hasTouch });
  const page = await context.newPage();
  const errors = [];
  const console = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => console.push(message.text()));

  if (mode === "app") {
    await page.addInitScript({ content: "(" + fakeNativeSource + ")(" + JSON.stringify(fake) + ");" });
    await page.addInitScript({ content: readFileSync(join(BRIDGE_DIR, "check_native_interop.js"), "utf8") });
  }
  if (initScript) await page.addInitScript(initScript);
  await page.goto(server.url);
  if (waitForReveal) await waitForTimingLine(page, "Layout stable");

  return {
    page,
    context,
    errors,
    console,
    calls: (name) => page.evaluate((n) => window.__fakeNative.callsOf(n), name),
    allCalls: () => page.evaluate(() => window.__fakeNative.calls.map((c) => ({ name: c.name, params: c.params }))),
    pushRelay: (name, value) => page.evaluate(([n, v]) => window.__fakeNative.pushRelay(n, v), [name, value]),
    release: (name) => page.evaluate((n) => window.__fakeNative.release(n), name),
    timingLines: () => page.evaluate(() => window.__timingLog.slice()),
    close: () => context.close(),
  };
}

/**
 * How long a test waits for something the page does on its own time. Generous: CTest runs the
 * page tests beside the app tests, and a starved browser can take seconds for what takes
 * milliseconds alone; a fault still fails, only later.
 */
export const WAIT_MS = 20000;

export async function waitForTimingLine(page, labelStart, timeout = WAIT_MS) {
  await page.waitForFunction((label) => Array.isArray(window.__timingLog)
    && window.__timingLog.some((line) => line.startsWith("WEBVIEW_TIMING: " + label)), labelStart, { timeout });
}

/** Waits until `fn(arg)` is true in the page; fails naming `what` when it never is. */
export async function waitForPage(page, fn, arg, what, timeout = WAIT_MS) {
  try {
    await page.waitForFunction(fn, arg, { timeout });
  } catch (error) {
    if (error?.name !== "TimeoutError") throw error;
    throw new Error("waited " + timeout + " ms for " + what + " in vain", { cause: error });
  }
}

/** Waits until `check()` holds on the test's side (lines the page wrote to its console, say). */
export async function waitUntil(check, what, timeout = WAIT_MS) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error("waited " + timeout + " ms for " + what + " in vain");
    await new Promise((ok) => setTimeout(ok, 20));
  }
}

/** Waits until the fake native side has had `count` calls of the native function `name`. */
export const waitForCalls = (page, name, count) => waitForPage(page, ([n, c]) => window.__fakeNative.callsOf(n).length >= c,
  [name, count], count + " call(s) of " + name);

/** Waits until the page has scaled to its window after the reveal (scale-to-fit logs each scale). */
export const waitForRevealScale = (opened) => waitUntil(() => opened.console.some((line) => line.startsWith("Window: ")),
  "the page's scale to its window after the reveal");

/** Waits until no CSS transition runs in the element or below it (panels, fades, the page's scale). */
export const waitForTransitions = (page, selector = ".plugin-container") => waitForPage(page,
  (s) => document.querySelector(s).getAnimations({ subtree: true }).every((a) => !("transitionProperty" in a)),
  selector, "the transitions in " + selector + " to end");

/** Lets a number of animation frames pass in the page. */
export async function frames(page, count = 2) {
  await page.evaluate((n) => new Promise((done) => {
    const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  }), count);
}

export function artefactPath(name) {
  mkdirSync(ARTEFACT_DIR, { recursive: true });
  return join(ARTEFACT_DIR, name);
}

/** Decodes an 8-bit, non-interlaced RGB or RGBA PNG (as Chromium writes them) into a pixel reader. */
export function decodePng(buffer) {
  const { inflateSync } = zlib;
  let pos = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const data = [];
  while (pos < buffer.length) {
    const size = buffer.readUInt32BE(pos);
    const kind = buffer.toString("ascii", pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + size);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("unsupported PNG");
      colourType = body[9];
    } else if (kind === "IDAT") {
      data.push(body);
    }
    pos += 12 + size;
  }
  const channels = colourType === 6 ? 4 : 3;
  const stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const value = raw[y * (stride + 1) + 1 + i];
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const corner = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        predictor = pa <= pb && pa <= pc ? left : (pb <= pc ? up : corner);
      }
      pixels[y * stride + i] = (value + predictor) & 0xff;
    }
  }
  return {
    width,
    height,
    at: (x, y) => {
      const o = y * stride + x * channels;
      return [pixels[o], pixels[o + 1], pixels[o + 2]];
    },
  };
}
