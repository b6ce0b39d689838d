#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/), from the known answers
in tests/link/pair/data and from small hand-made inputs. Run it again after changing an input
layout of a target; a finding that a fuzz run makes is added by hand (see scripts/fuzz)."""

import json
import pathlib
import shutil
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "tests" / "link" / "pair" / "data"
CORPUS = HERE / "corpus"

key_schedule = json.loads((DATA / "key_schedule.json").read_text())
transcripts = json.loads((DATA / "transcripts.json").read_text())
p256 = json.loads((DATA / "p256.json").read_text())

written = {}


def seed(target, name, data):
    if isinstance(data, str):
        data = data.encode()
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)
    written.setdefault(target, set()).add(name)


def h(text):
    return bytes.fromhex(text)


def u16(value):
    return struct.pack(">H", value)


def u32(value):
    return struct.pack(">I", value)


# ---- discovery_reply: one datagram
replies = {
    "full": "BRASTOLEMIN1\nid=14367d50581646d2\nmodel=Galaxy Tab S9\nbest=2560x1600\nfps=60\nport=5000\n",
    "crlf": "BRASTOLEMIN1\r\nid=00AAbb\r\nmodel=\r\nbest=1920x1200\r\nfps=+30\r\nport=0\r\n",
    "only-id": "BRASTOLEMIN1\nid=a",
    "later-lines-win": "BRASTOLEMIN1\nid=1234\nid=xyz\nfps=030\nbest=7680x4320\nport=65535\n",
    "unknown-keys": "BRASTOLEMIN1\nID=1\nFps=99\nname=x\nfps\nid=" + "f" * 32 + "\n",
    "model-long": "BRASTOLEMIN1\nid=1\nmodel=" + "\u00e7" * 70 + "\n",
    "bad-best": "BRASTOLEMIN1\nid=1\nbest=1920X1200\n",
    "bad-fps-cr": "BRASTOLEMIN1\nid=1\nfps=30\r",
    "not-a-reply": "BRASTOLEMIN?\nid=1\n",
    "invalid-utf8": b"BRASTOLEMIN1\nid=1\nmodel=\xff\xfe\xc3\n",
    # longer than the reply buffer: passed over, the pass goes on
    "oversized": ("BRASTOLEMIN1\nid=cd\nmodel=" + "m" * 600)[:600],
}
for name, text in replies.items():
    seed("discovery_reply", name, text)

# ---- pairing: choices, then the tablet's bytes (key, commitment, nonce, confirmation)
pairing = b"".join(h(x) for x in transcripts["pairing"]["tablet_to_pc"])
MEND_COMMITMENT, MEND_CONFIRMATION, WRONG_CODE_FIRST, CANCEL, WRONG_ID = 1, 2, 4, 8, 16
seed("pairing", "transcript", bytes([0]) + pairing)
seed("pairing", "mended", bytes([MEND_COMMITMENT | MEND_CONFIRMATION]) + pairing)
seed("pairing", "wrong-code-first", bytes([WRONG_CODE_FIRST]) + pairing)
seed("pairing", "cancelled", bytes([WRONG_CODE_FIRST | CANCEL]) + pairing)
seed("pairing", "wrong-id", bytes([WRONG_ID]) + pairing)
seed("pairing", "wrong-confirmation", bytes([0]) + pairing[:-1] + bytes([pairing[-1] ^ 1]))
seed("pairing", "key-only", bytes([0]) + pairing[:65])
seed("pairing", "invalid-key",
     bytes([MEND_COMMITMENT]) + h(p256["invalid_public_keys"][5]["public_key"]) + pairing[65:])

# ---- link: choices, the reader's buffer size, then the tablet's bytes
link = transcripts["link"]
handshake = b"".join(h(x) for x in link["tablet_to_pc"])
records = b"".join(h(r["wire"]) for r in link["tablet_records"])
MEND_LINK_CONFIRMATION, STORED_KEY_INVALID = 1, 2
seed("link", "transcript", bytes([0]) + u16(8191) + handshake + records)
seed("link", "small-buffer", bytes([0]) + u16(0) + handshake + records)
seed("link", "mended", bytes([MEND_LINK_CONFIRMATION]) + u16(8191) + handshake)
seed("link", "wrong-confirmation", bytes([0]) + u16(8191) + handshake[:-1] + bytes([handshake[-1] ^ 1]))
seed("link", "stored-key-invalid", bytes([STORED_KEY_INVALID]) + u16(8191) + handshake)
seed("link", "bad-length", bytes([0]) + u16(8191) + handshake + u32(15) + b"\0" * 16)
seed("link", "ephemeral-only", bytes([0]) + u16(8191) + handshake[:65])

# ---- records: a kept buffer or not, the reader's buffer size, then operations (records_fuzz.cpp)
SEALED, CHANGED, LENGTH, RAW, WIDE = 0, 1, 2, 3, 0x80


def op(kind, payload=b"", extra=b""):
    if len(payload) > 255:
        return bytes([kind | WIDE]) + u16(len(payload)) + payload + extra
    return bytes([kind, len(payload)]) + payload + extra


seed("records", "sealed", bytes([0, 127]) + op(SEALED) + op(SEALED, b"\x00\x00\x00\x01\x67") + op(SEALED, bytes(range(256)) * 3))
seed("records", "small-buffer", bytes([0, 0]) + op(SEALED, b"\xfe\x01") * 4)
seed("records", "changed-bit", bytes([0, 127]) + op(SEALED, b"ok") + op(CHANGED, b"changed", u16(77)))
seed("records", "length-15", bytes([0, 127]) + op(SEALED, b"x") + op(LENGTH, b"body", u32(15)))
seed("records", "length-too-large", bytes([0, 127]) + op(LENGTH, b"body", u32(1048577)))
seed("records", "length-largest", bytes([0, 127]) + op(LENGTH, b"short", u32(1048576)))
seed("records", "torn-length", bytes([0, 127]) + op(SEALED, b"a") + op(RAW, b"\x00\x00"))
seed("records", "kept-buffer", bytes([1, 127]) + op(SEALED, b"first") + op(SEALED, bytes(300)) + op(SEALED) + op(LENGTH, b"x", u32(15)))
seed("records", "kept-buffer-small-reads", bytes([1, 0]) + op(SEALED, b"\xfe\x01") * 3 + op(CHANGED, b"bad", u16(3)))

# ---- flv: read size (0: as asked), then the stream


def tag(kind, body):
    return bytes([kind]) + u32(len(body))[1:] + b"\0" * 7 + body + u32(len(body) + 11)


def video(frame, codec, packet, body):
    return tag(9, bytes([(frame << 4) | codec, packet, 0, 0, 0]) + body)


def avcc(sps, pps):
    out = b"\x01\x64\x00\x1f\xff" + bytes([0xE0 | len(sps)])
    for s in sps:
        out += u16(len(s)) + s
    out += bytes([len(pps)])
    for p in pps:
        out += u16(len(p)) + p
    return out


def nals(units):
    return b"".join(u32(len(u)) + u for u in units)


FLV_HEADER = b"FLV\x01\x05" + u32(9) + u32(0)
stream = (FLV_HEADER + tag(8, b"\xaf\x01audio") + tag(18, b"\x02\x00\x0aonMetaData")
          + video(1, 7, 0, avcc([b"\x67\xa1"], [b"\x68\xa2"]))
          + video(1, 7, 1, nals([b"\x65\x01\x02"])) + video(2, 7, 1, nals([b"\x41\x03", b""]))
          + video(1, 7, 1, nals([b"\x67\xb1", b"\x65\x04"])) + video(1, 2, 1, b"other codec")
          + video(1, 7, 2, b"end of sequence"))
seed("flv", "synthetic", bytes([0]) + stream)
seed("flv", "synthetic-small-reads", bytes([3]) + stream)
seed("flv", "long-header", bytes([0]) + b"FLV\x01\x05" + u32(13) + b"more" + u32(0) + video(2, 7, 1, nals([b"\x41"])))
seed("flv", "broken-avcc", bytes([0]) + FLV_HEADER + video(1, 7, 0, b"\x01\x64\x00\x1f\xff\xe1\x00\x09ab"))
seed("flv", "nal-past-end", bytes([0]) + FLV_HEADER + video(1, 7, 1, u32(9) + b"abc"))
seed("flv", "ends-in-tag", bytes([0]) + FLV_HEADER + video(1, 7, 1, nals([b"\x65\x01"]))[:14])
ffmpeg = shutil.which("ffmpeg")
if ffmpeg:
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "seed.flv"
        subprocess.run([ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                        "-i", "testsrc=size=64x48:rate=10", "-frames:v", "3", "-c:v", "libx264",
                        "-preset", "ultrafast", "-tune", "zerolatency", "-g", "2",
                        "-fflags", "+bitexact", "-flags", "+bitexact", "-f", "flv", str(out)],
                       check=True)
        seed("flv", "ffmpeg", bytes([0]) + out.read_bytes())

# ---- identity_files: which files, blanks after the key, the key's length and bytes, the list
KEY_FILE, PAIRED_FILE = 1, 2
scalar = key_schedule["pc_scalar"]
a = p256["keys"][0]["public_key"]
b = p256["keys"][1]["public_key"]
lists = ("first " + a + "\r\nbroken\n\xff\xfe " + a + "\ndup " + b + "\n\ndup " + a + "\n " + b
         + "\n" + p256["keys"][2]["tablet_id"] + " " + b + "\nlast " + b).encode("latin-1")


def identity(choices, key, paired, blanks=0):
    key = key.encode("latin-1") if isinstance(key, str) else key
    return bytes([choices]) + u16(blanks) + u16(len(key)) + key + paired


seed("identity_files", "both", identity(KEY_FILE | PAIRED_FILE, scalar + "\r\n", lists))
seed("identity_files", "first-start", identity(0, "", b""))
seed("identity_files", "invalid-key", identity(KEY_FILE | PAIRED_FILE, scalar[:63], lists))
seed("identity_files", "short-key", identity(KEY_FILE, " " + scalar[:48].upper() + "\u3000".encode().decode("latin-1"), b""))
seed("identity_files", "key-at-limit", identity(KEY_FILE, scalar, b"", 4096 - 64))
seed("identity_files", "key-past-limit", identity(KEY_FILE, scalar, b"", 4097 - 64))
seed("identity_files", "empty-key", identity(KEY_FILE | PAIRED_FILE, "", ("x " + a).encode()))

# ---- command_line: UTF-16LE units, a NUL unit between arguments


def args(*items):
    return "\0".join(items).encode("utf-16-le", "surrogatepass")


seed("command_line", "all-options", args("--cozunurluk", "1920x1200", "--bit-hizi", "15M", "--ip", "192.168.1.21", "--arka-planda"))
seed("command_line", "value-is-option", args("--bit-hizi", "--ip"))
seed("command_line", "missing-value", args("--ip"))
seed("command_line", "bad-resolution", args("--cozunurluk", "+1920x+1200x", "--cozunurluk", "4294967296x1"))
seed("command_line", "unknown", args("--ip", "10.0.0.7", "--IP"))
seed("command_line", "unpaired-surrogate", args("--ip", "\ud800x", "--bit-hizi", "\u00e7\U0001f600"))
seed("command_line", "driver-mode", args("--surucu-kur", "C:\\drivers\\vdd.inf"))

# ---- driver_settings: width and height, then the file
settings = """<?xml version='1.0' encoding='utf-8'?>
<vdd_settings>
    <monitors>
        <count>1</count>
    </monitors>
    <resolutions>
        <resolution>
            <width>1920</width>
            <height>1080</height>
            <refresh_rate>60</refresh_rate>
        </resolution>
    </resolutions>
</vdd_settings>
"""
seed("driver_settings", "new-size", u32(2560) + u32(1600) + settings.encode())
seed("driver_settings", "listed", u32(1920) + u32(1080) + settings.encode())
seed("driver_settings", "listed-on-one-line", u32(1920) + u32(1200) + b"<resolutions><width>1920</width> <height>1200</height></resolutions>")
seed("driver_settings", "swapped", u32(1200) + u32(1920) + settings.replace("1080", "1200").encode())
seed("driver_settings", "two-lists", u32(800) + u32(480) + b"<resolutions></resolutions>\r\n<resolutions></resolutions>")
seed("driver_settings", "no-list", u32(800) + u32(480) + "<vdd>\u3000</vdd>".encode())

# ---- tablet_messages: payloads, each behind its length


def payloads(*items):
    out = b""
    for item in items:
        out += (bytes([len(item)]) if len(item) < 0x80 else u16(0x8000 | len(item))) + item
    return out


def touch(*records):
    out = bytes([len(records)])
    for contact, kind, a, b in records:
        out += bytes([contact, kind]) + u16(a) + u16(b)
    return out


seed("tablet_messages", "gesture", payloads(touch((0, 0, 0, 0)), touch((0, 0, 32768, 65535), (1, 0, 5, 5)),
                                             touch((0, 1, 65535, 65535), (1, 1, 5, 5))))
seed("tablet_messages", "turned", payloads(b"\xff\x01", touch((0, 0, 100, 200)), b"\xff\x03",
                                            touch((0, 0, 65535, 0)), touch((0, 1, 0, 0)), b"\xff\x00"))
seed("tablet_messages", "keys", payloads(b"\xfd\x00hi \xc3\xa7\xf0\x9f\x98\x80", b"\xfd\x01\x41\x01",
                                          b"\xfd\x01\x25\x0f", b"\xfd", b"\xfd\x01\x00\x10"))
seed("tablet_messages", "commands", payloads(b"\xfe\x01", b"\xfe\x08", b"\xfe\x09", b"\xfe\x05", b"\xfe\x00"))
seed("tablet_messages", "window-pull", payloads(b"\xfe\x01", b"\xfc" + bytes(7) + b"\x01",
                                                 b"\xfc" + bytes(7) + b"\x02", b"\xfc" + b"\xff" * 8))
seed("tablet_messages", "bad-then-again", payloads(b"", touch((0, 0, 1, 1)), b"\xff\x04", b"\xff\x01\x00",
                                                    touch((0, 7, 1, 1)), bytes([3, 0, 0])))
seed("tablet_messages", "many-contacts", payloads(touch(*[(i, 0, i * 6000, i * 3000) for i in range(10)]),
                                                   touch(*[(i, 1, 0, 0) for i in range(10)])))

# Seeds that are no longer made go.
for folder in CORPUS.iterdir():
    for file in folder.iterdir():
        if file.name not in written.get(folder.name, set()) and not file.name.startswith("finding-"):
            file.unlink()
print({target: len(names) for target, names in sorted(written.items())})
