"""A tiny fixture for the editor's end-to-end tests: a sheet of one flat colour per tile, a small map, and the
byte layouts of TileMap.mpt and ColMap.mpc computed here, so that saved files can be checked byte for byte."""
import os
import re
import shutil
import struct

# TILE, MAP_DIRECTORY, SHEET_PATH and KINDS copy the C++ constants on purpose: an independent check of the editor.
SHEET_SIDE = 256
TILE = 16
SHEET_COLUMNS = SHEET_SIDE // TILE
MASK = (255, 0, 255)
# Its left half is mask colour: a foreground layer shows there what lies beneath.
HALF_MASKED_TILE = 31

MAP_WIDTH = 64   # rows are addressed by a shift, so a power of two
MAP_HEIGHT = 40
MAP_DIRECTORY = os.path.join("Data", "Maps", "Map1")
SHEET_PATH = os.path.join("Data", "Tiles", "Tile1.bmp")

KINDS = {"Removed": -1, "Cl": 0, "LG": 1, "RG": 2, "Pl": 3, "Dr": 4, "Kl": 5}


def tile_colour(index):
    """The one colour of tile index: all 256 differ, and none is the mask, the panel grey or the map blue."""
    return (index, 255 - index, 128)


def tile_pixel(index, x, y):
    if index == HALF_MASKED_TILE and x < TILE // 2:
        return MASK
    return tile_colour(index)


def bmp_bytes(width, height, pixel):
    """A 24-bit uncompressed BMP whose pixel (x, y) is pixel(x, y); rows are stored bottom-up in BGR order."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(height)):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows.append(row + b"\0" * (stride - len(row)))
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    return header + info + image


def sheet_bytes():
    return bmp_bytes(SHEET_SIDE, SHEET_SIDE,
                     lambda x, y: tile_pixel((y // TILE) * SHEET_COLUMNS + x // TILE, x % TILE, y % TILE))


class TileLayers:
    """The four layers of a map as flat lists of signed 16-bit cells; cell (x, y) is x + y * width."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.layers = [[0] * (width * height) for _ in range(4)]

    def set(self, layer, x, y, code):
        self.layers[layer][x + y * self.width] = code

    def get(self, layer, x, y):
        return self.layers[layer][x + y * self.width]

    def stamp(self, layer, code, w, h, x, y):
        """What the brush does: cell (x + i, y + j) becomes code + i + j * 16."""
        for j in range(h):
            for i in range(w):
                self.set(layer, x + i, y + j, code + i + j * SHEET_COLUMNS)

    def to_bytes(self):
        """TileMap.mpt: format 1, width, height as little-endian int32, then the layers as int16."""
        cells = self.width * self.height
        return struct.pack("<iii", 1, self.width, self.height) + b"".join(
            struct.pack("<%dh" % cells, *layer) for layer in self.layers)


class Collision:
    """Points and shapes as ColMap.mpc stores them; shapes are [kind, pointA, pointB, reserved1, reserved2]."""

    def __init__(self, points=(), shapes=()):
        self.points = [tuple(p) for p in points]
        self.shapes = [list(s) for s in shapes]

    def point(self, x, y):
        """The index of (x, y), appended when new, as the editor shares points."""
        if (x, y) not in self.points:
            self.points.append((x, y))
        return self.points.index((x, y))

    def segment(self, kind, a, b):
        self.shapes.append([KINDS[kind], self.point(*a), self.point(*b), 0, 0])

    def marker(self, kind, p):
        self.shapes.append([KINDS[kind], self.point(*p), 0, 0, 0])

    def to_bytes(self):
        """ColMap.mpc: format 1, point count, shape count, the points (x, y), the shapes; all int32."""
        return (struct.pack("<iii", 1, len(self.points), len(self.shapes)) +
                b"".join(struct.pack("<ii", *p) for p in self.points) +
                b"".join(struct.pack("<iiiii", *s) for s in self.shapes))


def starting_layers():
    """A few cells outside the area the tests paint, some of them codes that name no tile, kept as they are."""
    layers = TileLayers(MAP_WIDTH, MAP_HEIGHT)
    layers.set(0, 30, 35, 5)
    layers.set(1, 0, MAP_HEIGHT - 1, 7)
    layers.set(2, MAP_WIDTH - 1, 0, 300)   # set 1 is not loaded
    layers.set(3, 1, 30, -2)               # a foreign cell
    return layers


def starting_collision():
    """A segment with reserved fields set, a removed shape, a marker and a shape with a dangling point index."""
    return Collision(points=[(0, 0), (32, 480), (96, 480), (500, 500)],
                     shapes=[[KINDS["Cl"], 1, 2, 7, 9],
                             [KINDS["Removed"], 0, 3, 0, 0],
                             [KINDS["RG"], 3, 0, 0, 0],
                             [KINDS["Pl"], 1, 99, 0, 0]])


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def map_file(cwd, name):
    return os.path.join(cwd, MAP_DIRECTORY, name)


def write_fixture(cwd, sheet=True, map_config=True, tile_map=True, collision=True,
                  config_text="Name = Fixture\nWidth = %d\nHeight = %d\n" % (MAP_WIDTH, MAP_HEIGHT)):
    """Writes the chosen parts of the fixture under cwd; the map directory is made whenever any map file is."""
    if sheet:
        write_file(os.path.join(cwd, SHEET_PATH), sheet_bytes())
    if map_config:
        write_file(map_file(cwd, "Map.cfg"), config_text.encode())
    if tile_map:
        write_file(map_file(cwd, "TileMap.mpt"), starting_layers().to_bytes())
    if collision:
        write_file(map_file(cwd, "ColMap.mpc"), starting_collision().to_bytes())


# The editor's message ends with the folder that holds what it could not save.
RECOVERY_AT_END = re.compile(r"The unsaved map is in (/\S+/)$")


def recovery_folder(text):
    """The recovery folder the message names, or None."""
    match = RECOVERY_AT_END.search(text)
    return match.group(1) if match else None


def take_recovered(text, versions=False):
    """The session's files in the recovery folder the message names, by name; with versions, also those of the
    versions kept beside them ("base/TileMap.mpt", "disk/ColMap.mpc"). The folder is removed (it may lie in /tmp)."""
    folder = recovery_folder(text)
    if folder is None:
        return None
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if not os.path.isdir(path):
            files[name] = read_file(path)
        elif versions:
            files.update({name + "/" + inner: read_file(os.path.join(path, inner)) for inner in os.listdir(path)})
    shutil.rmtree(folder)
    return files
