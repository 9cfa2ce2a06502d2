#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: valid files and one file for each kind of corrupt file, each named
after the condition it shows. Run it again after changing a seed here; the files it writes are kept in git."""
import base64
import gzip
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def ints(*values):
    return struct.pack("<%di" % len(values), *values)


def collision(points, shapes, counts=None, fmt=1):
    """A collision file; counts overrides the counts in the header."""
    point_count, shape_count = counts if counts else (len(points), len(shapes))
    body = b"".join(ints(x, y) for x, y in points) + b"".join(ints(*s, 0, 0) for s in shapes)
    return ints(fmt, point_count, shape_count) + body


CL, LG, RG, PL, DR, KL, REMOVED = 0, 1, 2, 3, 4, 5, -1
SQUARE = [(0, 0), (64, 0), (64, 64), (0, 64)]
EVERY_KIND = [(CL, 0, 1), (PL, 1, 2), (DR, 2, 3), (KL, 3, 0), (LG, 0, 0), (RG, 2, 0), (REMOVED, 1, 3)]

COLLISION_SEEDS = {
    "empty.mpc": b"",
    "four_bytes.mpc": ints(1),
    "empty_map.mpc": collision([], []),
    "one_cl_segment.mpc": collision([(0, 0), (10, 0)], [(CL, 0, 1)]),
    "every_kind.mpc": collision(SQUARE, EVERY_KIND),
    "removed_shape.mpc": collision([(0, 0), (10, 0)], [(REMOVED, 0, 1)]),
    "duplicate_points.mpc": collision([(5, 5), (5, 5), (20, 5)], [(PL, 0, 2), (PL, 1, 2)]),
    "truncated_points.mpc": collision(SQUARE, EVERY_KIND)[:12 + 8 * 2 + 3],
    "truncated_shapes.mpc": collision(SQUARE, EVERY_KIND)[:12 + 8 * 4 + 20 * 3 + 7],
    "huge_counts.mpc": collision(SQUARE, EVERY_KIND, counts=(0x7FFFFFFF, 0x7FFFFFFF)),
    "negative_counts.mpc": collision(SQUARE, EVERY_KIND, counts=(-1, -5)),
    "negative_shape_count.mpc": collision(SQUARE, EVERY_KIND, counts=(4, -1)),
    "bad_indices.mpc": collision(SQUARE, [(CL, 0, 9), (PL, -1, 2), (LG, 4, 0), (DR, 2, 0x7FFFFFFF)]),
    "zero_length_segment.mpc": collision([(7, 7), (7, 7)], [(CL, 0, 0), (KL, 0, 1)]),
    "unknown_kinds.mpc": collision(SQUARE, [(6, 0, 1), (-2, 1, 2), (0x7FFFFFFF, 2, 3)]),
    "far_points.mpc": collision([(-0x80000000, -0x80000000), (0x7FFFFFFF, 0x7FFFFFFF)], [(CL, 0, 1), (PL, 1, 0)]),
    "trailing_bytes.mpc": collision(SQUARE, EVERY_KIND) + b"\x01\x02\x03",
    "other_format_number.mpc": collision(SQUARE, EVERY_KIND, fmt=7),
}


def tile_input(width_shift, height, file_bytes):
    """A fuzz input for the tile map file: two bytes choose the map size, then the file itself."""
    return bytes([width_shift, height - 1]) + file_bytes


def tile_file(width, height, cells=None, header=None):
    count = 4 * width * height
    cells = cells if cells is not None else [(i * 37 + 1) & 0xFFFF for i in range(count)]
    head = ints(*(header or (1, width, height)))
    return head + struct.pack("<%dH" % len(cells), *cells)


TILE_SEEDS = {
    "empty_file.bin": tile_input(1, 2, b""),
    "header_only.bin": tile_input(1, 2, ints(1, 2, 2)),
    "whole_1x1.bin": tile_input(0, 1, tile_file(1, 1)),
    "whole_4x3.bin": tile_input(2, 3, tile_file(4, 3)),
    "whole_32x32.bin": tile_input(5, 32, tile_file(32, 32)),
    "negative_cells.bin": tile_input(1, 2, tile_file(2, 2, [0xFFFF, 0x8000, 0x7FFF, 0x0101] * 4)),
    "short_mid_layer.bin": tile_input(2, 2, tile_file(4, 2)[:12 + 2 * 8 + 6]),
    "cut_inside_a_cell.bin": tile_input(2, 2, tile_file(4, 2)[:12 + 2 * 8 * 2 + 5]),
    "foreign_size_header.bin": tile_input(3, 4, tile_file(8, 4, header=(1, 128, 128))),
    "longer_than_map.bin": tile_input(1, 1, tile_file(4, 4)),
    "garbage_header.bin": tile_input(2, 5, tile_file(4, 5, header=(-1, 0, 0x7FFFFFFF))),
}

CONFIG_SEEDS = {
    "no_keys.cfg": b"",
    "defaults_spelled_out.cfg": b"Name = Map\nWidth = 128\nHeight = 128\n",
    "64x32.cfg": b"Name = Castle\nWidth = 64\nHeight = 32\n",
    "name_only.cfg": b"Name = Only a name\n",
    "one_by_one.cfg": b"Width = 1\nHeight = 1\n",
    "largest_map.cfg": b"Width = 4096\nHeight = 4096\n",
    "too_many_cells.cfg": b"Width = 8192\nHeight = 4096\n",
    "width_not_power_of_two.cfg": b"Width = 100\n",
    "width_zero.cfg": b"Width = 0\n",
    "height_negative.cfg": b"Height = -3\n",
    "width_hex.cfg": b"Width = 0x40\nHeight = 010\n",
    "trailing_text.cfg": b"Width = 64abc\n",
    "beyond_int.cfg": b"Width = 99999999999999999999\n",
    "empty_value.cfg": b"Width =\nHeight = \n",
    "other_section.cfg": b"[Other]\nWidth = 3\n\nHeight = 16\n",
    "comments_and_crlf.cfg": b"# a comment\r\nName = Crlf\r\nWidth = 32\r\nHeight = 8\r\n",
    "control_characters.cfg": b"Width = \x01\x02\x7f\xff\n",
    "duplicate_keys.cfg": b"Width = 4\nWidth = 8\nHeight = 2\n",
    "name_given_twice.cfg": b"Name = One\nName = Two\nWidth = 4\n",
    "conflict_markers.cfg": b"<<<<<<< ours\nWidth = 64\n=======\nWidth = 128\n>>>>>>> theirs\n",
}

def tmx(body, properties="", attributes='width="4" height="2"'):
    """A 4x2 TMX map of 16x16 tiles with two tilesets (gids 1-8 and 9-24) around body."""
    props = "<properties>%s</properties>\n" % properties if properties else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" orientation="orthogonal" %s tilewidth="16" '
            'tileheight="16" infinite="0">\n%s<tileset firstgid="1" name="a" tilewidth="16" tileheight="16" '
            'tilecount="8" columns="4"/>\n<tileset firstgid="9" source="b.tsx"/>\n%s</map>\n'
            % (attributes, props, body)).encode()


def gids(values, pack=None):
    raw = struct.pack("<%dI" % len(values), *values)
    return base64.b64encode(pack(raw) if pack else raw).decode()


def layer(name, data):
    return '<layer name="%s" width="4" height="2">%s</layer>\n' % (name, data)


CELLS = [2, 3, 0, 0, 0, 0, 0, 9]
CARRIED = ('<property name="maptool-name" value="Seed"/><property name="maptool-points" value="0,0 32,0 32,32 64,64"/>'
           '<property name="maptool-shapes" value="3,0,1,0,0 0,1,2,0,0 1,3,0,0,0"/>')
OBJECTS = ('<objectgroup name="Pl"><object id="1" x="0" y="0"><properties><property name="maptool-shape" type="int" '
           'value="0"/></properties><polyline points="0,0 32,0"/></object></objectgroup>\n'
           '<objectgroup name="Cl"><object id="2" x="32" y="0" rotation="90"><polyline points="0,0 0,32"/></object>'
           '<object id="3" x="0" y="0"><polygon points="0,0 16,0 16,16"/></object></objectgroup>\n'
           '<group name="g"><objectgroup name="LG"><object id="4" x="64.4" y="63.6"><point/></object>'
           '<object id="5" x="1" y="1" width="4" height="4"/></objectgroup></group>\n')

TMX_SEEDS = {
    "csv.tmx": tmx(layer("B1", '<data encoding="csv">%s</data>' % ",".join(map(str, CELLS)))),
    "base64.tmx": tmx(layer("B2", '<data encoding="base64">%s</data>' % gids(CELLS))),
    "zlib.tmx": tmx(layer("F1", '<data encoding="base64" compression="zlib">%s</data>' % gids(CELLS, zlib.compress))),
    "gzip.tmx": tmx(layer("F2", '<data encoding="base64" compression="gzip">%s</data>'
                          % gids(CELLS, lambda raw: gzip.compress(raw, mtime=0)))),
    "xml_tiles.tmx": tmx(layer("B1", "<data>" + "".join('<tile gid="%d"/>' % g for g in CELLS) + "</data>")),
    "flipped.tmx": tmx(layer("B1", '<data encoding="csv">2147483650,3,0,0,0,0,0,1073741826</data>')),
    "carried_cells.tmx": tmx(layer("B1", '<properties><property name="maptool-cells" value="0=200 1=-7"/>'
                                         '</properties><data encoding="csv">0,3,0,0,0,0,0,0</data>')),
    "objects.tmx": tmx(OBJECTS, CARRIED),
    "dropped.tmx": tmx('<imagelayer name="sky"/><layer name="B1" width="4" height="2" opacity="0.5" visible="0">'
                       '<data encoding="csv">0,0,0,0,0,0,0,0</data></layer>' + OBJECTS.replace('id="1"', 'id="1" name="n"'),
                       '<property name="author" value="x"/>', 'width="4" height="2" backgroundcolor="#000000"'),
    "json.tmj": b'{"type": "map", "width": 4, "height": 2, "layers": []}',
    "not_xml.tmx": b"Width = 4\n",
    "fraction.tmx": tmx("", "", 'width="4.5" height="2"'),
    "zlib_trailing.tmx": tmx(layer("F1", '<data encoding="base64" compression="zlib">%s</data>'
                                   % gids(CELLS, lambda raw: zlib.compress(raw) + b"xyz"))),
    "name_odd.tmx": tmx("", '<property name="maptool-name" value="a\x01&#9;b"/><property name="maptool-name-bytes" '
                            'value="a%01%09b"/>'),
    # found by the fuzzer: a layer name with a control character went into a warning as it was
    "layer_name_control.tmx": tmx(layer("\x02B1", '<data encoding="csv">0,3,0,0,0,0,0,0</data>')),
    "infinite.tmx": tmx('<layer name="B1" width="4" height="2"><data encoding="csv"><chunk x="0" y="0" width="4" '
                        'height="2">0</chunk></data></layer>', "", 'width="4" height="2" infinite="1"'),
}

# The three files of a map folder joined by the mark that FuzzCheckMap splits them at.
MARK = b"\n--file--\n"


def folder(*files):
    return MARK.join(files)


CHECK_SEEDS = {
    "clean.bin": folder(b"Name = Seed\nWidth = 4\nHeight = 3\n", tile_file(4, 3),
                        collision(SQUARE, EVERY_KIND)),
    "clean_with_sheet.bin": folder(b"Name = Seed\nWidth = 4\nHeight = 3\n", tile_file(4, 3),
                                   collision(SQUARE, EVERY_KIND)) + b"\n",
    "config_only.bin": b"Width = 8\nHeight = 2\n",
    "no_collision.bin": folder(b"Width = 2\nHeight = 2\n", tile_file(2, 2)),
    "refused_config.bin": folder(b"Width = 100\n", tile_file(4, 3), collision(SQUARE, EVERY_KIND)),
    "short_tiles.bin": folder(b"Width = 4\nHeight = 2\n", tile_file(4, 2)[:30], collision([], [])),
    "foreign_header.bin": folder(b"Width = 8\nHeight = 4\n", tile_file(8, 4, header=(1, 128, 128)), b""),
    "bad_collision.bin": folder(b"Width = 1\nHeight = 1\n", tile_file(1, 1),
                                collision(SQUARE, [(CL, 0, 9), (PL, -1, 2), (7, 0, 1), (CL, 1, 1)], counts=(4, 9))),
    "duplicates.bin": folder(b"Width = 2\nHeight = 1\n", tile_file(2, 1),
                             collision([(5, 5), (5, 5), (20, 5), (99, 99)], [(PL, 0, 2), (PL, 1, 2), (REMOVED, 3, 0)])),
    "not_utf8_config.bin": folder(b"Name = \xff\nWidth = 2\n", b"", b""),
}

def bmp(width, height, bits, compression=0, colours=0, pixels=None, masks=b"", offset=None):
    """A Windows BMP; pixels default to a pattern of the rows' size."""
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes((i * 73 + 11) & 255 for i in range(stride * height)) if pixels is None else pixels
    palette = b"".join(bytes((i * 7 & 255, i * 13 & 255, i * 29 & 255, 0)) for i in range(colours))
    start = 54 + len(masks) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", start + len(pixels), 0, 0, start if offset is None else offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0, colours, 0)
    return header + info + masks + palette + pixels


def os2_bmp(width, height, bits, colours):
    stride = (width * bits + 31) // 32 * 4
    palette = b"".join(bytes((i, 255 - i, i * 3 & 255)) for i in range(colours))
    pixels = bytes(i % max(colours, 1) for i in range(stride * height))
    header = struct.pack("<2sIHHI", b"BM", 26 + len(palette) + len(pixels), 0, 0, 26 + len(palette))
    return header + struct.pack("<IHHHH", 12, width, height, 1, bits) + palette + pixels


BMP_SEEDS = {
    "bits1_17x3.bmp": bmp(17, 3, 1, colours=2),
    "bits4_7x5.bmp": bmp(7, 5, 4, colours=16),
    "bits8_16x16.bmp": bmp(16, 16, 8, colours=256),
    "bits16_5x3.bmp": bmp(5, 3, 16),
    "bits16_masked_565.bmp": bmp(6, 3, 16, 3, masks=struct.pack("<3I", 0xF800, 0x07E0, 0x001F)),
    "bits24_17x3.bmp": bmp(17, 3, 24),
    "bits32_masked.bmp": bmp(3, 2, 32, 3, masks=struct.pack("<3I", 0xFF0000, 0xFF00, 0xFF)),
    "os2_bits8.bmp": os2_bmp(5, 3, 8, 20),
    "rle8.bmp": bmp(16, 16, 8, 1, colours=256, pixels=b"\xff\x07" * 20 + b"\x00\x01"),
    "pixels_past_end.bmp": bmp(4, 4, 24, offset=0x7FFFFFF0),
    "short_rows.bmp": bmp(16, 16, 24)[:300],
}

def varint(value):
    """Unsigned LEB128, shortest form."""
    out = b""
    while value >= 0x80:
        out += bytes([value & 0x7F | 0x80])
        value >>= 7
    return out + bytes([value])


def stroke(runs):
    """A tile stroke step: runs of (layer, gap, [(before, after), ...])."""
    body = varint(len(runs))
    for layer, gap, cells in runs:
        body += bytes([layer]) + varint(gap) + varint(len(cells)) + b"".join(struct.pack("<hh", *c) for c in cells)
    return b"\x01" + body


STEP_SEEDS = {
    "stroke_one_cell.step": stroke([(0, 5, [(0, 7)])]),
    "stroke_stamp_rows.step": stroke([(1, 0, [(0, i) for i in range(16)])] + [(1, 112, [(0, i) for i in range(16)])] * 3),
    "stroke_two_layers.step": stroke([(0, 3, [(1, 2), (-1, 0)]), (3, 0x7FFFFFF0, [(5, 6)])]),
    "segment.step": b"\x02" + bytes([PL]) + ints(0, 0, 64, 16) + varint(4) + varint(4) + bytes([2 | 1 << 2]),
    "segment_shared_points.step": b"\x02" + bytes([CL]) + ints(-8, 8, 8, 8) + varint(300) + varint(9) + bytes([1 << 2]),
    "marker.step": b"\x03" + bytes([LG]) + ints(32, 48) + varint(0) + varint(0) + bytes([1 | 1 << 2]),
    "removal.step": b"\x04" + varint(2) + ints(DR),
    "removal_far_index.step": b"\x04" + varint(0x7FFFFFFF) + ints(KL),
    "unknown_kind.step": b"\x09\x00",
    "trailing_byte.step": b"\x04" + varint(2) + ints(DR) + b"\x00",
}


TARGETS = {
    "fuzz_collision_file": COLLISION_SEEDS,
    "fuzz_tile_map_file": TILE_SEEDS,
    "fuzz_map_config": CONFIG_SEEDS,
    "fuzz_bmp_sheet": BMP_SEEDS,
    "fuzz_import_tmx": TMX_SEEDS,
    "fuzz_check_map": CHECK_SEEDS,
    "fuzz_step_decoding": STEP_SEEDS,
}


def main():
    for target, seeds in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
