"""Opens the editor on a copy of the demo map under its own Xvfb and writes its window, pointer in the map view,
to a PNG file: screenshot.py --exe MAPEDITOR --data DIR_HOLDING_Data --out FILE.png"""
import argparse
import sys

import xharness as xh

# The demo sheet's 3x3 tree, picked as the brush by dragging over it in the palette.
TREE_FIRST_CELL = (0 * 16 + 8, 3 * 16 + 8)
TREE_LAST_CELL = (2 * 16 + 8, 5 * 16 + 8)
# Window pixels of the pointer: in the open ground, where the brush cursor frames the tree's place.
POINTER = (256 + 21 * 16 + 6, 20 * 16 + 6)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    logdir = xh.fresh_dir(options.data + "/.logs")
    with xh.XSession(logdir) as session:
        program = session.start(options.exe, options.data)
        session.point_until(program, *TREE_FIRST_CELL, xh.pointer_drawn_at(*TREE_FIRST_CELL))
        session.drag(program, TREE_FIRST_CELL, TREE_LAST_CELL)
        shot = session.point_until(program, *POINTER, xh.pointer_drawn_at(*POINTER))
        shot.save_png(options.out)
        session.key("Escape")
        status = program.wait(10)
    if status != 0:
        print("the editor ended with status %d; output: %s" % (status, program.output()), file=sys.stderr)
        return 1
    print("wrote %s (%dx%d)" % (options.out, shot.width, shot.height))
    return 0


if __name__ == "__main__":
    sys.exit(main())
