#!/usr/bin/env python3
"""Small fixes to the unpacked JUCE tree, applied by scripts/bootstrap.sh.

Each fix replaces one exact piece of JUCE's source with its mended form. Applying is
idempotent: a piece already mended is left alone, and a tree holding neither form (another
JUCE version) stops the bootstrap with a message instead of building something untested.

linux-webview-utf8: JUCE 8.0.6's Linux web view runs WebKit in a child process and passes
every bridge message (native-function calls from the page, their replies, scripts the app
evaluates) through a pipe as a length followed by JSON text. The sender counts the length in
characters (String::length) but writes UTF-8 bytes, and the receiver reads the bytes as
8-bit ASCII; the child also reads the page's messages from WebKit as ASCII. Any text above
ASCII ("é", an emoji) cuts the message short or garbles it: it no longer parses, the native
function never runs and the page's promise never settles. The mended form counts bytes and
reads them as UTF-8.
"""
import sys
from pathlib import Path

FIXES = {
    "linux-webview-utf8": (
        "modules/juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp",
        [
            ("        auto jsonLength = static_cast<size_t> (json.length());",
             "        auto jsonLength = json.getNumBytesAsUTF8();"),
            ("                    parseJSON (String (buffer.getData(), bufferLength.len));",
             "                    parseJSON (String::fromUTF8 (buffer.getData(), static_cast<int> (bufferLength.len)));"),
            ('        CommandReceiver::sendCommand (outChannel, "invokeCallback", var (s));',
             '        CommandReceiver::sendCommand (outChannel, "invokeCallback", var (String::fromUTF8 (s)));'),
        ],
    ),
}


def main(tree: Path) -> int:
    for name, (relative, pieces) in FIXES.items():
        path = tree / relative
        text = path.read_bytes().decode("utf-8")
        changed = False
        for old, new in pieces:
            if new in text:
                continue
            if text.count(old) != 1:
                print(f"juce patch {name}: {relative} does not hold the expected code", file=sys.stderr)
                return 1
            text = text.replace(old, new)
            changed = True
        if changed:
            path.write_bytes(text.encode("utf-8"))
            print(f"juce patch {name}: applied", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
