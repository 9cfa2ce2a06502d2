"""The committed demo in data/ is what make_demo_data writes now: demo_data_test.py --exe MAKE_DEMO_DATA --workdir DIR"""
import os
import subprocess

import xharness as xh
from xharness import check_equal, check_same_bytes

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
# The data layout, copied from the C++ constants on purpose: an independent check.
FILES = [os.path.join("Data", "Tiles", "Tile1.bmp")] + [
    os.path.join("Data", "Maps", "Map1", name) for name in ["Map.cfg", "TileMap.mpt", "ColMap.mpc"]]


def case_current(context):
    result = subprocess.run([context.exe, context.cwd], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
    check_equal(result.returncode, 0, "make_demo_data status (output: %r)" % result.stdout)
    for name in FILES:
        with open(os.path.join(context.cwd, name), "rb") as made, open(os.path.join(DATA, name), "rb") as kept:
            check_same_bytes(made.read(), kept.read(), name + " (run make_demo_data data to refresh data/)")


if __name__ == "__main__":
    xh.main({"current": case_current})
