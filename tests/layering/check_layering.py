#!/usr/bin/env python3
"""Fails when a source file includes a header across the layers the modules keep: prints file:line and the rule."""
import argparse
import os
import re
import sys

# The map session and the files of editor/ it is made of: testable without the library and without a display.
SESSION = "the map session includes no Allegro, app/ or gui/ header, and of editor/ only the files it is made of"
SESSION_FILES = ("editor/MapSession.h", "editor/MapSession.cpp", "editor/EditorSave.h", "editor/EditorSave.cpp",
                 "editor/DiskMerge.h", "editor/DiskMerge.cpp", "editor/EditorJournal.h", "editor/EditorJournal.cpp",
                 "editor/OpenedMap.h", "editor/OpenedMap.cpp", "editor/MapBase.h", "editor/MapBase.cpp",
                 "editor/SessionEdits.h", "editor/SessionEdits.cpp", "editor/OwnedTileMap.h",
                 "editor/SessionSave.h", "editor/SessionSave.cpp")

# Where the bytes of the two map files are laid out: known only to their own folder (and to the tests, which check
# the bytes on their own); everyone else asks the folder's file functions.
TILE_LAYOUT = "only tiles/ (and the tests) include tiles/TileMapLayout.h"
COLLISION_LAYOUT = "only collision/ (and the tests) include collision/CollisionLayout.h"
PRODUCT_FOLDERS = ("app", "gui", "tiles", "collision", "io", "history", "merge", "editor", "tools", "bench")

# (rule as printed, folders it holds for, files or folders it leaves out, folders they must not include, folders
# inside those that they may include after all)
RULES = [
    ("tiles/, collision/ and io/ never include editor/, app/ or gui/",
     ("tiles", "collision", "io"), (), ("editor", "app", "gui"), ()),
    ("tools/ never includes editor/, app/ or gui/", ("tools",), (), ("editor", "app", "gui"), ()),
    ("history/ includes only io/, tiles/, collision/ and itself", ("history",), (), ("editor", "app", "gui", "tools"),
     ()),
    ("tiles/, collision/ and io/ never include history/", ("tiles", "collision", "io"), (), ("history",), ()),
    ("tiles/ and collision/ do not include each other", ("tiles",), (), ("collision",), ()),
    ("tiles/ and collision/ do not include each other", ("collision",), (), ("tiles",), ()),
    ("app/main.cpp is the one file of app/ that includes editor/", ("app",), ("app/main.cpp",), ("editor",), ()),
    ("only maptool's main.cpp, cli/ itself and the tests include tools/maptool/cli/",
     ("tools", "bench", "app", "gui", "tiles", "collision", "history", "merge", "io", "editor"),
     ("tools/maptool/main.cpp", "tools/maptool/cli"), ("tools/maptool/cli",), ()),
    ("editor/, app/ and gui/ never include tools/", ("editor", "app", "gui"), (), ("tools",), ()),
    ("merge/ includes only io/, tiles/ and collision/", ("merge",), (), ("editor", "app", "gui", "tools"), ()),
    ("tiles/, collision/ and io/ never include merge/", ("tiles", "collision", "io"), (), ("merge",), ()),
    ("maptool's files/ includes only the core and itself", ("tools/maptool/files",), (), ("tools",),
     ("tools/maptool/files",)),
    ("maptool's check/ includes only the core, files/ and itself", ("tools/maptool/check",), (), ("tools",),
     ("tools/maptool/files", "tools/maptool/check")),
    ("maptool's render/ includes only the core, files/, check/ and itself", ("tools/maptool/render",), (), ("tools",),
     ("tools/maptool/files", "tools/maptool/check", "tools/maptool/render")),
    ("maptool's resize/ includes only the core, files/, check/ and itself", ("tools/maptool/resize",), (), ("tools",),
     ("tools/maptool/files", "tools/maptool/check", "tools/maptool/resize")),
    ("maptool's mapmerge/ includes only the core, merge/, files/, check/ and itself", ("tools/maptool/mapmerge",), (),
     ("tools",), ("tools/maptool/files", "tools/maptool/check", "tools/maptool/mapmerge")),
    ("maptool's git/ includes only the core, files/, check/ and itself", ("tools/maptool/git",), (), ("tools",),
     ("tools/maptool/files", "tools/maptool/check", "tools/maptool/git")),
    ("maptool's diff/ includes only the core, files/, check/, render/ and itself", ("tools/maptool/diff",), (),
     ("tools",), ("tools/maptool/files", "tools/maptool/check", "tools/maptool/render", "tools/maptool/diff")),
    ("maptool's newmap/ includes only the core, files/, check/ and itself", ("tools/maptool/newmap",), (), ("tools",),
     ("tools/maptool/files", "tools/maptool/check", "tools/maptool/newmap")),
    (SESSION, SESSION_FILES, (), ("app", "gui", "editor"), SESSION_FILES),
    (TILE_LAYOUT, PRODUCT_FOLDERS, ("tiles",), ("tiles/TileMapLayout.h",), ()),
    (COLLISION_LAYOUT, PRODUCT_FOLDERS, ("collision",), ("collision/CollisionLayout.h",), ()),
]

# (rule as printed, files or folders it holds for, the first folder of library headers in angle brackets they must not
# include: "allegro" for <allegro.h> and <allegro/...>)
LIBRARY_RULES = [
    (SESSION, SESSION_FILES, ("allegro",)),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def module_of(path):
    """The first folder of a path relative to the source root ("tiles" for "tiles/TileMap.h")."""
    return path.split("/", 1)[0] if "/" in path else ""


def within(path, folders):
    """Whether path is one of folders or lies under one of them."""
    return any(path == folder or path.startswith(folder + "/") for folder in folders)


def resolve(root, including, quote, name):
    """The included file relative to root, found as the compiler finds it; None for a header outside the tree."""
    # quoted names are looked up beside the including file first, then on the include path (the source root)
    candidates = [os.path.join(os.path.dirname(including), name)] if quote == '"' else []
    candidates.append(name)
    for candidate in candidates:
        full = os.path.normpath(os.path.join(root, candidate))
        relative = os.path.relpath(full, root).replace(os.sep, "/")
        if not relative.startswith("../") and os.path.isfile(full):
            return relative
    # a header the tree lacks (the build would fail on it) still counts by the module folder it names
    folder = module_of(name)
    return name if folder and os.path.isdir(os.path.join(root, folder)) else None


def source_files(root, folder):
    """Every C or C++ source and header under root/folder (or folder itself, a file), as paths relative to root."""
    if os.path.isfile(os.path.join(root, folder)):
        return [folder]
    found = []
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return sorted(found)


def includes(root, folders, exempt=()):
    """(file, line number, quote, name) of every include in the files under folders, but those under exempt."""
    for folder in folders:
        for path in source_files(root, folder):
            if within(path, exempt):
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, start=1):
                    match = INCLUDE.match(line)
                    if match:
                        yield path, number, match.group(1), match.group(2)


def violations(root):
    """Every include that breaks a rule: (file, line number, included file, rule name), in file order."""
    found = []
    for name, folders, exempt, forbidden, allowed in RULES:
        for path, number, quote, header in includes(root, folders, exempt):
            included = resolve(root, path, quote, header)
            if included and within(included, forbidden) and not within(included, allowed):
                found.append((path, number, included, name))
    for name, files, libraries in LIBRARY_RULES:
        for path, number, quote, header in includes(root, files):
            library = header.split("/", 1)[0].split(".", 1)[0]
            if quote == "<" and library in libraries and resolve(root, path, quote, header) is None:
                found.append((path, number, header, name))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                        help="the source root (default: this checkout)")
    root = os.path.abspath(parser.parse_args().root)
    found = violations(root)
    for path, number, included, rule in found:
        print(f"{path}:{number}: includes {included}: {rule}")
    if found:
        print(f"{len(found)} include(s) across the layers", file=sys.stderr)
        return 1
    print("no include crosses the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
