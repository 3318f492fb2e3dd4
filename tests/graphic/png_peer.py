# SPDX-License-Identifier: GPL-2.0-or-later
"""Python's PIL and python3-omg as peers of QUILLON's PNG tests.

  read PNG RAW       PIL opens PNG; prints "W H MODE" and the grAb chunk as PIL's own chunk
                     reader finds it, checking every chunk's CRC: "grab LEFT TOP before" (or
                     "after" the image data) or "no grab"; writes its pixels as RGBA bytes to RAW.
  lump WAD NAME      python3-omg reads lump NAME of WAD as a picture: prints "W H LEFT TOP".
  save PNG KIND OUT  PIL saves the picture of PNG again as KIND: RGBA, RGB, P (palette with its
                     transparency), LA (grey and alpha), L (grey), I16 (16-bit grey).
  grab PNG L T OUT   PIL saves PNG again with a grAb chunk of L, T before the image data.
  ppm PNG OUT        the PPM of the pixels PIL reads from PNG, alpha below 128 as 0, 255, 255.
"""

import struct
import sys

from PIL import Image, PngImagePlugin


def read(path, raw_path):
    image = Image.open(path)
    print(image.width, image.height, image.mode)
    grab = "no grab"
    with open(path, "rb") as f:
        if f.read(8) != PngImagePlugin._MAGIC:
            raise SystemExit("not a PNG")
        stream = PngImagePlugin.PngStream(f)
        seen_idat = False
        while True:
            cid, _, length = stream.read()
            data = f.read(length)
            stream.crc(cid, data)
            if cid == b"grAb":
                left, top = struct.unpack(">ii", data)
                grab = "grab %d %d %s" % (left, top, "after" if seen_idat else "before")
            if cid == b"IDAT":
                seen_idat = True
            if cid == b"IEND":
                break
    print(grab)
    with open(raw_path, "wb") as out:
        out.write(image.convert("RGBA").tobytes())


def lump(wad_path, name):
    import omg
    import omg.wadio

    wad = omg.wadio.WadIO(wad_path)
    index = wad.find(name)
    picture = omg.Graphic(wad.read(index))
    print(picture.width, picture.height, picture.x_offset, picture.y_offset)


def save(path, kind, out_path):
    image = Image.open(path)
    if kind == "P":
        if image.mode != "P":
            raise SystemExit("not a palette image")
        image.save(out_path)
    elif kind == "I16":
        grey = image.convert("L")
        wide = Image.new("I", grey.size)
        wide.putdata([v * 257 for v in grey.getdata()])
        wide.save(out_path)
    else:
        image.convert(kind).save(out_path)


def grab(path, left, top, out_path):
    info = PngImagePlugin.PngInfo()
    info.add(b"grAb", struct.pack(">ii", int(left), int(top)))
    Image.open(path).save(out_path, pnginfo=info)


def ppm(path, out_path):
    image = Image.open(path)
    if image.mode.startswith("I"):
        # 16-bit grey, which PIL's own conversion to 8 bits would clip.
        pixels = [((v * 255 + 32767) // 65535,) * 3 + (255,) for v in image.getdata()]
    else:
        pixels = image.convert("RGBA").getdata()
    raster = bytearray()
    for red, green, blue, alpha in pixels:
        raster += bytes((0, 255, 255) if alpha < 128 else (red, green, blue))
    with open(out_path, "wb") as out:
        out.write(b"P6\n%d %d 255\n" % image.size + bytes(raster))


COMMANDS = {"read": read, "lump": lump, "save": save, "grab": grab, "ppm": ppm}

if __name__ == "__main__":
    COMMANDS[sys.argv[1]](*sys.argv[2:])
