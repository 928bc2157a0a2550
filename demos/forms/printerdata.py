#!/usr/bin/env python3
"""Writes the stored printer data that the four demonstration forms share, as the hex of a
component stream: the printer-settings component "Default" with its printer name, its
device-mode image (220 bytes of standard fields and 3704 bytes of driver data: 3924 in all)
and its design values. The printer is the one the reports were designed for; it need not
exist on the machine that reads the forms.

    python3 demos/forms/printerdata.py        prints the hex, 64 digits a line
"""
import struct

PRINTER = "EPSON EP-808A Series"
STANDARD = 220
DRIVER_EXTRA = 3704

# dmFields bits
DM_ORIENTATION, DM_PAPERSIZE, DM_PAPERLENGTH, DM_PAPERWIDTH, DM_SCALE = 0x1, 0x2, 0x4, 0x8, 0x10
DM_COPIES, DM_DEFAULTSOURCE, DM_PRINTQUALITY, DM_COLOR, DM_DUPLEX = 0x100, 0x200, 0x400, 0x800, 0x1000
DM_YRESOLUTION, DM_COLLATE, DM_FORMNAME = 0x2000, 0x8000, 0x10000


def name32(text):
    raw = text.encode("utf-16-le")[: 31 * 2]
    return raw + b"\0" * (64 - len(raw))


def devmode():
    d = bytearray(STANDARD)
    d[0:64] = name32(PRINTER)
    fields = (DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES
              | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION
              | DM_COLLATE | DM_FORMNAME)
    struct.pack_into("<HHHHI", d, 64, 0x0401, 0, STANDARD, DRIVER_EXTRA, fields)
    # orientation portrait, A4 (9) 297 x 210 mm, scale 100 %, one copy, automatic source (7),
    # 360 dpi, colour (2), simplex (1), 360 dpi vertically, TrueType as graphics (1), no collation
    struct.pack_into("<hhhhhhhhhhhh", d, 76, 1, 9, 2970, 2100, 100, 1, 7, 360, 2, 1, 360, 1)
    struct.pack_into("<h", d, 100, 0)
    d[102:166] = name32("A4")
    # Our driver part: magic, version 1, reserved, payload length, "key=value" lines, zeros.
    payload = b"PageSize=A4\nInputSlot=Auto\nColorModel=RGB\nDuplex=None\nResolution=360dpi\n"
    driver = b"VXDP" + struct.pack("<HHI", 1, 0, len(payload)) + payload
    driver += b"\0" * (DRIVER_EXTRA - len(driver))
    return bytes(d) + driver


def short_str(s):
    b = s.encode("ascii")
    return bytes([len(b)]) + b


def value_string(s):
    if not s:
        return b"\x12" + struct.pack("<I", 0)
    b = s.encode("ascii")
    return b"\x06" + bytes([len(b)]) + b


def value_int(v):
    if -128 <= v <= 127:
        return b"\x02" + struct.pack("<b", v)
    if -32768 <= v <= 32767:
        return b"\x03" + struct.pack("<h", v)
    return b"\x04" + struct.pack("<i", v)


def stream():
    image = devmode()
    out = b"TPF0" + short_str("TvxSetPrinter") + short_str("Default")
    out += short_str("PrinterName") + value_string(PRINTER)
    out += short_str("DevDataSize") + value_int(len(image))
    out += short_str("ADevData") + b"\x0a" + struct.pack("<I", len(image)) + image
    out += short_str("DesignValue") + b"\x01"
    out += value_string(PRINTER) + value_int(0) + value_string("") + value_int(9) + value_int(7) + value_int(0)
    out += b"\x00"
    return out + b"\x00\x00"


if __name__ == "__main__":
    h = stream().hex().upper()
    for i in range(0, len(h), 64):
        print(h[i : i + 64])
