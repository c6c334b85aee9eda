#!/usr/bin/env node
// Assembles the one page the app embeds from its sources under web/: the markup pieces, the
// style sheets in their fixed order, the head and stub scripts as classic scripts, and the
// main module bundled into one script (JUCE's bridge library stays a separate file that the
// page imports at run time).
//
// Usage: assemble-page.mjs OUTPUT_FILE
import { readFileSync, writeFileSync, existsSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const web = join(root, "web");

// One style block, in this order: frame first, then each area's own sheet.
const STYLE_SHEETS = [
  "base.css", "layout.css", "toolbar.css", "faceplate.css", "panels.css", "meter-strips.css",
  "dropdown.css", "controls.css", "patchbay.css", "presets.css", "displays.css", "about.css",
];

const BRIDGE_IMPORT = "./js/juce/index.js";
const TARGET = ["chrome100", "safari15"];

function fail(message) {
  console.error("assemble-page: " + message);
  process.exit(1);
}

function read(path) {
  if (!existsSync(path)) fail("missing source " + path);
  return readFileSync(path, "utf8");
}

// The page is plain ASCII: the web view may read it in another encoding than UTF-8 (WebKitGTK
// reads pages from the app's resource provider as windows-1252, meta charset or not), so every
// other character is written as an escape of the language it stands in.
const nonAscii = /[^\x00-\x7f]/gu;
const htmlAscii = (text) => text.replace(nonAscii, (c) => "&#x" + c.codePointAt(0).toString(16).toUpperCase() + ";");
const cssAscii = (text) => text.replace(nonAscii, (c) => "\\" + c.codePointAt(0).toString(16).toUpperCase() + " ");

// Inlined scripts must not end their own element early.
function inlineSafe(code, what) {
  if (/<\/script/i.test(code)) fail(what + " contains a closing script tag");
  return code.trimEnd();
}

const keepBridgeExternal = {
  name: "keep-bridge-external",
  setup(build) {
    build.onResolve({ filter: /^\.\/js\/juce\/index\.js$/ }, () => ({ path: BRIDGE_IMPORT, external: true }));
  },
};

async function bundle(entry, format) {
  const result = await esbuild.build({
    entryPoints: [join(web, entry)],
    bundle: true,
    write: false,
    format,
    target: format === "esm" ? TARGET.concat(["es2022"]) : TARGET,
    charset: "ascii",
    legalComments: "none",
    logLevel: "silent",
    plugins: [keepBridgeExternal],
  }).catch((error) => fail("bundling " + entry + " failed:\n" + error.message));
  return inlineSafe(result.outputFiles[0].text, entry);
}

async function assemble() {
  let page = read(join(web, "markup", "document.html"));

  const replacements = [];
  const directive = /<!-- @([a-z-]+)(?: ([^ ]+))? -->/g;
  for (const match of page.matchAll(directive)) {
    const [text, kind, arg] = match;
    let body;
    switch (kind) {
      case "include":
        body = htmlAscii(read(join(web, "markup", arg)).trimEnd());
        break;
      case "styles":
        body = "<style>\n" + STYLE_SHEETS.map((sheet) => cssAscii(read(join(web, "css", sheet)).trimEnd())).join("\n\n") + "\n</style>";
        break;
      case "classic-script":
        body = "<script>\n" + await bundle(arg, "iife") + "\n</script>";
        break;
      case "main-module":
        body = "<script type=\"module\">\n" + await bundle(arg, "esm") + "\n</script>";
        break;
      default:
        fail("unknown directive " + text);
    }
    replacements.push([text, body]);
  }
  for (const [text, body] of replacements) page = page.replace(text, () => body);
  page = htmlAscii(page);
  if (/[^\x00-\x7f]/.test(page)) fail("the page is not plain ASCII");
  return page;
}

const output = process.argv[2];
if (!output) fail("usage: assemble-page.mjs OUTPUT_FILE");

const page = await assemble();
const target = resolve(output);
mkdirSync(dirname(target), { recursive: true });
writeFileSync(target, page);
