#!/usr/bin/env python3
"""The layering check on small trees that break one rule each, or none."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

MODEL = "tiles/, collision/ and io/ never include editor/, app/ or gui/"
TOOLS = "tools/ never includes editor/, app/ or gui/"
EACH_OTHER = "tiles/ and collision/ do not include each other"
MAIN_ONLY = "app/main.cpp is the one file of app/ that includes editor/"
CLI = "only maptool's main.cpp, cli/ itself and the tests include tools/maptool/cli/"
FILES = "maptool's files/ includes only the core and itself"
CORE_ONLY = "maptool's check/ includes only the core, files/ and itself"
RENDER = "maptool's render/ includes only the core, files/, check/ and itself"
MERGE = "merge/ includes only io/, tiles/ and collision/"
PRODUCT = "editor/, app/ and gui/ never include tools/"
BELOW_MERGE = "tiles/, collision/ and io/ never include merge/"
HISTORY = "history/ includes only io/, tiles/, collision/ and itself"
BELOW_HISTORY = "tiles/, collision/ and io/ never include history/"
MAPMERGE = "maptool's mapmerge/ includes only the core, merge/, files/, check/ and itself"
GIT = "maptool's git/ includes only the core, files/, check/ and itself"
RESIZE = "maptool's resize/ includes only the core, files/, check/ and itself"
NEWMAP = "maptool's newmap/ includes only the core, files/, check/ and itself"
DIFF = "maptool's diff/ includes only the core, files/, check/, render/ and itself"
SESSION = check_layering.SESSION
TILE_LAYOUT = check_layering.TILE_LAYOUT
COLLISION_LAYOUT = check_layering.COLLISION_LAYOUT

# One header in each module, as the real tree has them.
HEADERS = ["tiles/TileMap.h", "collision/CollisionMap.h", "io/ByteOrder.h", "gui/Button.h", "app/Screen.h",
           "editor/EditorScreen.h", "tools/maptool/MapCheck.h", "tools/maptool/cli/CommandLine.h",
           "tools/maptool/check/MapCheck.h", "tools/maptool/render/MapRender.h", "tools/maptool/index/CollisionIndex.h",
           "tools/maptool/files/ToolSheet.h", "merge/MapMerge.h", "history/EditHistory.h",
           "tools/maptool/resize/MapResize.h", "tools/maptool/git/GitRun.h",
           "tools/maptool/mapmerge/FileMerge.h", "tools/maptool/diff/MapDiff.h", "tools/maptool/newmap/NewMap.h",
           "editor/MapSession.h",
           "editor/EditorSave.h", "io/FolderLock.h", "tiles/TileMapLayout.h", "collision/CollisionLayout.h"]

# (name, file written, its include line, the rule it breaks or None)
CASES = [
    ("tiles includes the editor", "tiles/Bad.cpp", '#include "editor/EditorScreen.h"', MODEL),
    ("collision includes the application", "collision/Bad.h", '#include "app/Screen.h"', MODEL),
    ("io includes the GUI", "io/Bad.cpp", '#include "gui/Button.h"', MODEL),
    ("tiles reaches the editor by a relative path", "tiles/Bad.cpp", '#include "../editor/EditorScreen.h"', MODEL),
    ("an indented include with spaces after the hash", "io/Bad.h", '  #  include "app/Screen.h"', MODEL),
    ("maptool includes the editor", "tools/maptool/Bad.cpp", '#include "editor/EditorScreen.h"', TOOLS),
    ("maptool includes the GUI in angle brackets", "tools/maptool/Bad.cpp", "#include <gui/Button.h>", TOOLS),
    ("tiles includes collision", "tiles/Bad.cpp", '#include "collision/CollisionMap.h"', EACH_OTHER),
    ("collision includes tiles", "collision/Bad.cpp", '#include "tiles/TileMap.h"', EACH_OTHER),
    ("an application file other than main includes the editor", "app/Application.cpp",
     '#include "editor/EditorScreen.h"', MAIN_ONLY),
    ("main includes the editor", "app/main.cpp", '#include "editor/EditorScreen.h"', None),
    ("the editor includes every other module", "editor/Good.cpp",
     '#include "app/Screen.h"\n#include "gui/Button.h"\n#include "tiles/TileMap.h"', None),
    ("tiles and collision include io", "tiles/Good.cpp",
     '#include "io/ByteOrder.h"\n#include "../io/ByteOrder.h"', None),
    ("maptool includes the model and its own headers", "tools/maptool/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "collision/CollisionMap.h"\n#include "MapCheck.h"', None),
    ("an application file includes its own folder's header", "app/Good.cpp", '#include "Screen.h"', None),
    ("a commented-out include", "tiles/Good.cpp", '// #include "editor/EditorScreen.h"', None),
    ("a library header", "tiles/Good.cpp", "#include <allegro.h>\n#include <string>", None),
    ("a missing header of a module still counts by its folder", "collision/Bad.cpp", '#include "editor/Missing.h"',
     MODEL),
    ("a library header under a folder the tree lacks", "tiles/Good.cpp", "#include <sys/stat.h>", None),
    ("a maptool file beside main includes the command line", "tools/maptool/Bad.cpp",
     '#include "tools/maptool/cli/CommandLine.h"', CLI),
    ("a benchmark includes the command line", "bench/tools/Bad.cpp", '#include "tools/maptool/cli/CommandLine.h"', CLI),
    ("maptool's main and the command line include cli/", "tools/maptool/main.cpp",
     '#include "tools/maptool/cli/CommandLine.h"', None),
    ("a command includes its folder's header", "tools/maptool/cli/Good.cpp", '#include "CommandLine.h"', None),
    ("check includes render", "tools/maptool/check/Bad.cpp", '#include "tools/maptool/render/MapRender.h"', CORE_ONLY),
    ("render includes the index by a relative path", "tools/maptool/render/Bad.cpp",
     '#include "../index/CollisionIndex.h"', RENDER),
    ("render includes diff", "tools/maptool/render/Bad.cpp", '#include "tools/maptool/diff/MapDiff.h"', RENDER),
    ("render includes the core, files/, check/ and its own headers", "tools/maptool/render/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "MapRender.h"', None),
    ("check includes the core, files/ and its own headers", "tools/maptool/check/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n#include "MapCheck.h"', None),
    ("the merge includes maptool", "merge/Bad.cpp", '#include "tools/maptool/files/ToolSheet.h"', MERGE),
    ("the merge includes the editor", "merge/Bad.h", '#include "editor/EditorScreen.h"', MERGE),
    ("the merge includes the application by a relative path", "merge/Bad.cpp", '#include "../app/Screen.h"', MERGE),
    ("collision includes the merge", "collision/Bad.cpp", '#include "merge/MapMerge.h"', BELOW_MERGE),
    ("io includes the merge", "io/Bad.h", '#include "../merge/MapMerge.h"', BELOW_MERGE),
    ("the merge includes the core and its own headers", "merge/Good.cpp",
     '#include "io/ByteOrder.h"\n#include "tiles/TileMap.h"\n#include "collision/CollisionMap.h"\n#include "MapMerge.h"',
     None),
    ("the editor includes maptool's files", "editor/Bad.cpp", '#include "tools/maptool/files/ToolSheet.h"', PRODUCT),
    ("the application reaches maptool by a relative path", "app/Bad.cpp", '#include "../tools/maptool/MapCheck.h"',
     PRODUCT),
    ("the editor includes the merge", "editor/Good.cpp", '#include "merge/MapMerge.h"', None),
    ("maptool and the editor include the merge", "tools/maptool/cli/Good.cpp", '#include "merge/MapMerge.h"', None),
    ("the editor includes the merge", "editor/Good.cpp", '#include "merge/MapMerge.h"', None),
    ("the history includes the editor", "history/Bad.cpp", '#include "editor/EditorScreen.h"', HISTORY),
    ("the history includes the application", "history/Bad.h", '#include "app/Screen.h"', HISTORY),
    ("the history includes the GUI", "history/Bad.cpp", '#include "gui/Button.h"', HISTORY),
    ("the history includes maptool", "history/Bad.cpp", '#include "tools/maptool/check/MapCheck.h"', HISTORY),
    ("tiles includes the history", "tiles/Bad.cpp", '#include "history/EditHistory.h"', BELOW_HISTORY),
    ("collision includes the history by a relative path", "collision/Bad.h", '#include "../history/EditHistory.h"',
     BELOW_HISTORY),
    ("io includes the history", "io/Bad.cpp", '#include "history/EditHistory.h"', BELOW_HISTORY),
    ("the history includes the core and its own headers", "history/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "collision/CollisionMap.h"\n#include "io/ByteOrder.h"\n'
     '#include "EditHistory.h"', None),
    ("the editor includes the history", "editor/Good.cpp", '#include "history/EditHistory.h"', None),
    ("files includes check/", "tools/maptool/files/Bad.cpp", '#include "tools/maptool/check/MapCheck.h"', FILES),
    ("files includes the maptool merge by a relative path", "tools/maptool/files/Bad.h",
     '#include "../mapmerge/FileMerge.h"', FILES),
    ("files includes the core and its own headers", "tools/maptool/files/Good.cpp",
     '#include "tiles/MapConfig.h"\n#include "io/FileReader.h"\n#include "ToolSheet.h"', None),
    ("mapmerge includes git/", "tools/maptool/mapmerge/Bad.cpp", '#include "tools/maptool/git/GitRun.h"', MAPMERGE),
    ("mapmerge includes resize by a relative path", "tools/maptool/mapmerge/Bad.h", '#include "../resize/MapResize.h"',
     MAPMERGE),
    ("mapmerge includes the core merge, files/, check/ and its own headers", "tools/maptool/mapmerge/Good.cpp",
     '#include "merge/MapMerge.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "FileMerge.h"', None),
    ("git includes the maptool merge", "tools/maptool/git/Bad.cpp", '#include "../mapmerge/FileMerge.h"', GIT),
    ("git includes the core, files/, check/ and its own headers", "tools/maptool/git/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "GitRun.h"', None),
    ("resize includes render", "tools/maptool/resize/Bad.cpp", '#include "tools/maptool/render/MapRender.h"', RESIZE),
    ("resize includes the core, files/, check/ and its own headers", "tools/maptool/resize/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "MapResize.h"', None),
    ("diff includes resize", "tools/maptool/diff/Bad.cpp", '#include "tools/maptool/resize/MapResize.h"', DIFF),
    ("diff includes the maptool merge by a relative path", "tools/maptool/diff/Bad.h", '#include "../mapmerge/FileMerge.h"',
     DIFF),
    ("diff includes the core, files/, check/, render/ and its own headers", "tools/maptool/diff/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "tools/maptool/render/MapRender.h"\n#include "MapDiff.h"',
     None),
    ("newmap includes resize", "tools/maptool/newmap/Bad.cpp", '#include "tools/maptool/resize/MapResize.h"', NEWMAP),
    ("newmap includes the maptool merge by a relative path", "tools/maptool/newmap/Bad.h",
     '#include "../mapmerge/FileMerge.h"', NEWMAP),
    ("newmap includes the core, files/, check/ and its own headers", "tools/maptool/newmap/Good.cpp",
     '#include "tiles/TileMap.h"\n#include "tools/maptool/files/ToolSheet.h"\n'
     '#include "tools/maptool/check/MapCheck.h"\n#include "NewMap.h"', None),
    ("the session includes the library", "editor/MapSession.cpp", "#include <allegro.h>", SESSION),
    ("a file of the session includes a library header of its folder", "editor/EditorSave.h",
     "#include <allegro/keyboard.h>", SESSION),
    ("the session includes the application", "editor/MapSession.h", '#include "app/Screen.h"', SESSION),
    ("the session includes the GUI by a relative path", "editor/DiskMerge.cpp", '#include "../gui/Button.h"', SESSION),
    ("the session includes the screen", "editor/MapSession.cpp", '#include "EditorScreen.h"', SESSION),
    ("the session includes the core, the history and its own files", "editor/MapSession.cpp",
     '#include "io/FolderLock.h"\n#include "history/EditHistory.h"\n#include "EditorSave.h"\n#include <string>', None),
    ("the screen includes the library and the session", "editor/EditorScreen.cpp",
     '#include <allegro.h>\n#include "editor/MapSession.h"', None),
    ("maptool's check includes the tile file's layout", "tools/maptool/check/Bad.cpp",
     '#include "tiles/TileMapLayout.h"', TILE_LAYOUT),
    ("the editor includes the tile file's layout by a relative path", "editor/Bad.cpp",
     '#include "../tiles/TileMapLayout.h"', TILE_LAYOUT),
    ("the merge includes the collision file's layout", "merge/Bad.cpp", '#include "collision/CollisionLayout.h"',
     COLLISION_LAYOUT),
    ("maptool's diff includes the collision file's layout", "tools/maptool/diff/Bad.cpp",
     '#include "collision/CollisionLayout.h"', COLLISION_LAYOUT),
    ("tiles and collision include their own layouts", "tiles/Good.cpp",
     '#include "tiles/TileMapLayout.h"\n#include "TileMapLayout.h"', None),
    ("collision includes its own layout", "collision/Good.cpp", '#include "CollisionLayout.h"', None),
]


def make_tree(root, path, text):
    for header in HEADERS:
        os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
        open(os.path.join(root, header), "w").close()
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(root, path), "w") as source:
        source.write("// A file of the case.\n" + text + "\n")


class LayeringCheck(unittest.TestCase):
    def test_each_case_breaks_its_rule_or_none(self):
        for name, path, text, rule in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, path, text)
                found = check_layering.violations(root)
                if rule is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual([(v[0], v[1], v[3]) for v in found], [(path, 2, rule)])

    def test_the_command_names_the_file_line_and_rule_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "tiles/Bad.cpp", '#include "editor/EditorScreen.h"')
            run = subprocess.run([sys.executable, "-B", CHECKER, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, f"tiles/Bad.cpp:2: includes editor/EditorScreen.h: {MODEL}\n")

    def test_the_command_passes_a_clean_tree(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "tiles/Good.cpp", '#include "io/ByteOrder.h"')
            run = subprocess.run([sys.executable, "-B", CHECKER, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
