#!/usr/bin/python3
# Writes TGA files with PIL's own writer into a folder, each beside PIL's own pixels of it, so the
# texture tests check the reader against a decoder nobody here wrote.
#
#   make_tga.py FOLDER
#
# For every "<name>.tga" a "<name>.rgba" holds the image as PIL reads it back: width * height
# texels of red, green, blue, alpha bytes, top row first. The colour-mapped ("P") and grey ("L")
# files are the refusals' fixtures and have no pixel file.
import os
import sys

from PIL import Image


def picture(mode, width, height):
    """A fixed image with every channel varying, alpha included."""
    im = Image.new("RGBA", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            # Runs along the rows (so RLE packs something) and noise-like texels between them.
            if y % 3 == 0:
                pixels.append((200, 40, (x // 4) * 30 % 256, 128))
            else:
                pixels.append(((x * 37 + y * 11) % 256, (x * 5 + y * 61) % 256, (x * y * 7) % 256,
                               (x * 13 + y * 29) % 256))
    im.putdata(pixels)
    return im.convert(mode) if mode != "RGBA" else im


def main():
    folder = sys.argv[1]
    width, height = 21, 13
    variants = []
    for mode, bits in (("RGB", 24), ("RGBA", 32)):
        for rle in (False, True):
            for orientation in (1, -1):
                name = "pil_%d_%s_%s" % (bits, "rle" if rle else "raw", "top" if orientation > 0 else "bottom")
                variants.append((name, mode, dict(rle=rle, orientation=orientation)))
    variants.append(("pil_32_raw_id", "RGBA", dict(rle=False, orientation=-1, id_section=b"ZR test image")))
    variants.append(("pil_24_rle_id", "RGB", dict(rle=True, orientation=1, id_section=b"id")))
    for name, mode, options in variants:
        path = os.path.join(folder, name + ".tga")
        picture(mode, width, height).save(path, format="TGA", **options)
        with Image.open(path) as back:
            with open(os.path.join(folder, name + ".rgba"), "wb") as out:
                out.write(back.convert("RGBA").tobytes())
    picture("RGB", width, height).convert("P").save(os.path.join(folder, "pil_p.tga"), format="TGA")
    picture("RGB", width, height).convert("L").save(os.path.join(folder, "pil_l.tga"), format="TGA")


if __name__ == "__main__":
    main()
