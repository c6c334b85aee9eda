#!/usr/bin/env python3
"""Writes the seed corpora of the two fuzz targets: valid state blocks and preset files, and the
malformed cases the readers must refuse. Run it again after changing the cases below."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

PARAMS = [("autogain", "1.0"), ("bass", "5.0"), ("bias_adjust", "50.0"), ("bypass", "0.0"),
          ("input_dest", "0.0"), ("input_trim", "0.0"), ("master_volume", "3.0"), ("middle", "5.0"),
          ("mod_beef", "0.0"), ("mod_gain_boost", "0.0"), ("mod_input_warmth", "0.0"),
          ("mod_plexi_mid", "0.0"), ("mod_tight_bass", "0.0"), ("output_trim", "0.0"),
          ("oversampling", "0.0"), ("preamp_gain", "5.0"), ("presence", "5.0"),
          ("spectrum_viz", "1.0"), ("treble", "5.0"), ("variac_voltage", "4.0")]

HEADER = '<?xml version="1.0" encoding="UTF-8"?>'


def params(indent="", eol=""):
    return "".join(f'{indent}<PARAM id="{i}" value="{v}"/>{eol}' for i, v in PARAMS)


def connections(cells, indent="", eol=""):
    return "".join(f'{indent}<Connection src="{s}" dst="{d}" enabled="1"/>{eol}' for s, d in cells)


def envelope(text, length=None, magic=0x21324356):
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    return struct.pack("<Ii", magic, len(data) if length is None else length) + data + b"\0"


def write(folder, name, data):
    path = os.path.join(here, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


fresh = f'{HEADER} <Parameters>{params()}<Routing isValid="1" hasFeedback="0"/></Parameters>'
cables = (f'{HEADER} <Parameters>{params()}<Routing isValid="1" hasFeedback="1">'
          f'{connections([(2, 5), (5, 2), (9, 1), (10, 10)])}</Routing>'
          '<IRLoader filePath="/nonexistent/My Cab.wav" fileName="My Cab.wav"/></Parameters>')
skipped = ('<parameters><routing><Connection src="11" dst="1" enabled="1"/><Connection src="1" dst="2" enabled="0"/>'
           '<Connection src="3" dst="4"/><Connection src=" 4" dst="4x" enabled="-7"/></routing>'
           '<IRLoader filePath="" fileName="x"/><PanelState centerCollapsed="0"/></parameters>')

write("state_block", "fresh", envelope(fresh))
write("state_block", "cables_and_ir", envelope(cables))
write("state_block", "skipped_connections", envelope(skipped))
write("state_block", "length_beyond_data", envelope(fresh, length=0x7fffffff))
write("state_block", "length_zero", envelope(fresh, length=0))
write("state_block", "length_cut", envelope(fresh, length=60))
write("state_block", "other_magic", envelope(fresh, magic=0x21324357))
write("state_block", "eight_bytes", envelope(fresh)[:8])
write("state_block", "other_root", envelope('<Preset><PARAM id="bass" value="1.0"/></Preset>'))
write("state_block", "not_xml", envelope("bass=1.0"))
write("state_block", "zero_inside", envelope("<Param\0eters/>"))
write("state_block", "processing_instruction", envelope(f'{HEADER} <Parameters><?x?>y</Parameters>'))
write("state_block", "too_many_tags", envelope("<Parameters>" + "<a>" * 1100 + "</a>" * 1100 + "</Parameters>"))
write("state_block", "lead_bytes_only", envelope(b'<Parameters><Extra a="' + b"\xf3" * 7 + b'"/></Parameters>'))
write("state_block", "repeated_and_misplaced_ids",
      envelope('<Parameters><PARAM id="treble" value="2.0"/><PARAM id="treble" value="3.0"/>'
               '<Routing id="bass" value="1.0"/><PARAM id="oversampling" value="7"/></Parameters>'))
write("state_block", "repeated_attribute", envelope('<Parameters><PARAM id="bass" value="1.0" value="2.0"/></Parameters>'))
write("state_block", "doctype", envelope('<!DOCTYPE p [<!ENTITY a "&xa;">]><Parameters>&a;</Parameters>'))

crlf = "\r\n"
preset = (f'{HEADER}{crlf}{crlf}<Parameters presetVersion="1.0" pluginVersion="4.3.0">{crlf}'
          f'{params("  ", crlf)}  <Routing isValid="1" hasFeedback="0">{crlf}'
          f'{connections([(9, 5)], "    ", crlf)}  </Routing>{crlf}'
          f'  <PanelState leftCollapsed="0" centerCollapsed="1" rightCollapsed="0"/>{crlf}</Parameters>{crlf}')

write("user_preset", "angry", preset)
write("user_preset", "hints_no_connection",
      '<Parameters><PanelState centerCollapsed="0" rightCollapsed="1"/><Routing/></Parameters>')
write("user_preset", "hints_disabled_connection",
      '<Parameters><PanelState centerCollapsed="0" rightCollapsed="1"/>'
      '<Routing><Connection src="1" dst="2" enabled="0"/></Routing></Parameters>')
write("user_preset", "input_dest_cabinet", '<Parameters><PARAM id="input_dest" value="11"/></Parameters>')
write("user_preset", "root_only", "<parameters/>")
write("user_preset", "other_root", '<Preset><PARAM id="bass" value="1.0"/></Preset>')
write("user_preset", "not_xml", "bass = 1.0")
write("user_preset", "with_state_children", skipped)
write("user_preset", "repeated_autogain",
      '<Parameters><PARAM id="autogain" value="0.0"/><PARAM id="autogain" value="1.0"/><panelstate rightCollapsed="0"/></Parameters>')
write("user_preset", "utf16", "\ufeff<Parameters/>".encode("utf-16-le"))
