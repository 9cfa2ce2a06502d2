// Each subcommand's name, help text, options and positional arguments, declared once.
#include "tools/maptool/cli/SubcommandTable.h"

#include "collision/CollisionFile.h"
#include "tiles/SheetPath.h"
#include "tiles/TileMapFile.h"

// Kept as written rather than generated, for its hand-set columns; a unit test checks it against the table.
const char* const MaptoolOverview =
    "usage: maptool COMMAND ...\n"
    "  check MAPDIR [--sheet FILE] [--json] [--strict]        list the problems of a map's files\n"
    "  render MAPDIR OUT.png|OUT.bmp [--sheet FILE] [--layers B1,B2,F1,F2] [--no-collision]\n"
    "         [--background RRGGBB|none]                       draw the whole map to an image\n"
    "  export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]   write the map as a Tiled map\n"
    "  import-tmx IN.tmx MAPDIR                                 write a Tiled map as the editor's files\n"
    "  diff OLD NEW [--json] [--png OUT.png] [--sheet FILE]   list what changed between two maps or map files\n"
    "  merge BASE OURS THEIRS OUT [--prefer ours|theirs]        merge two versions of a TileMap.mpt or ColMap.mpc\n"
    "  git-merge BASE OURS THEIRS PATH                          git's merge driver (%O %A %B %P)\n"
    "  git-diff PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX NEW-MODE\n"
    "                                                           git's external diff driver (diff.maptool.command)\n"
    "  git-setup [REPO] [--hooks]                               set git up to diff and merge maps with maptool\n"
    "  git-pre-commit [REPO]                                    the pre-commit hook: check the staged maps\n"
    "  git-post-check HOOK [ARG]                                the post-merge and post-rewrite hooks' check\n"
    "  conflicts [PATH]                                         list the conflicts of the maps git holds conflicted\n"
    "  new MAPDIR --size WxH [--name NAME]                      make a new empty map folder\n"
    "  resize MAPDIR WxH [--anchor ANCHOR] [--drop-outside]     make a map another size, keeping the anchor's place\n"
    "  recover RECOVERY-FOLDER MAPDIR                           merge an editor's recovery folder back into its map\n"
    "maptool COMMAND --help tells more; maptool --version prints the version.\n";

namespace {

// The usage is built by a function because it contains file names and a sheet path defined
// elsewhere, which keeps the help in step with them. It runs when subcommandTable first builds its
// table, and the result is stored in the entry's usage string.
std::string checkUsage()
{
    // The first text is wrapped in std::string because + cannot join two C strings; with a string
    // on the left, each later + appends to it. Adjacent literals are joined by the compiler before
    // any + runs, so a + is needed only around the inserted names. sheetPathForMap is given the
    // placeholder MAPDIR/, so the default shown comes from the function itself and not from a copy
    // of its rule.
    return std::string("usage: maptool check MAPDIR [--sheet FILE] [--json] [--strict]\n"
                       "Checks MAPDIR's ") +
           MapConfigFileName + ", " + TileMapFileName + " and " + CollisionFileName +
           " with the editor's own loaders and prints one line\n"
           "per problem: \"FILE: RECORD: message\", warnings as \"FILE: RECORD: warning: message\", notes (what the\n"
           "editor's own editing leaves, such as the points of removed shapes) as \"FILE: RECORD: note: message\".\n"
           "First it finishes a save of MAPDIR that was cut short, as the editor's open does; notes say what it did.\n"
           "  --sheet FILE  the tile sheet that cells must name tiles of (default: the editor's sheet beside the\n"
           "                map, " +
           sheetPathForMap("MAPDIR/") +
           ", when it exists; else only tile set 0 is known)\n"
           "  --json        print the same findings as one JSON object\n"
           "  --strict      count warnings (duplicate points and shapes, shapes outside the map) as problems;\n"
           "                notes never count\n"
           "Exit status: 0 no errors, 1 errors found (or warnings with --strict), 2 unusable input.\n";
}

// The table names the second argument OUT.png although the usage also allows a .bmp name.
// Positional names serve only the runner's message about a wrong count, so the two kinds of image
// have to be told apart by runRender.
std::string renderUsage()
{
    // No std::string is needed around the first literal here, since the first + already has the
    // string from sheetPathForMap as its other operand. By the size given in this text, a map of
    // 64 x 32 cells becomes an image of 1024 x 512 pixels.
    return "usage: maptool render MAPDIR OUT.png|OUT.bmp [--sheet FILE] [--layers B1,B2,F1,F2] [--no-collision]\n"
           "                      [--background RRGGBB|none]\n"
           "Draws the whole map, width x 16 by height x 16 pixels, with the editor's tile and collision drawing,\n"
           "as a PNG or, for a name ending in .bmp, a BMP; another ending is refused.\n"
           "  --sheet FILE        the tile sheet (default: " +
           sheetPathForMap("MAPDIR/") +
           " when it exists)\n"
           "  --layers LIST       the tile layers to draw, comma-separated (default all four)\n"
           "  --no-collision      leave out the collision geometry\n"
           "  --background C      the colour where no layer has a tile: RRGGBB, or none for transparent.\n"
           "                      Default: none for PNG, the editor's map-view blue 0000ff for BMP (no alpha)\n"
           "  --threads N         workers that draw and compress bands (default: the cores it may use, at most 4)\n";
}

// The values and the default given for --data repeat what runExportTmx accepts: a missing option
// reads as csv, base64 selects TmxData::Base64Zlib, and another word is turned into a refusal. The
// table only knows that --data takes a value, so a new format has to be added in that function and
// in this text.
std::string exportUsage()
{
    return std::string("usage: maptool export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]\n"
                       "Writes the map as a Tiled map: tile layers B1, B2, F1, F2, the sheet as its tileset (mask colour\n"
                       "transparent), and one object layer per collision kind (segments as two-point polylines, markers as\n"
                       "points). What TMX cannot say is kept in maptool-* custom properties, so import-tmx gives back\n") +
           TileMapFileName + " and " + CollisionFileName + " byte for byte.\n"
           "  --sheet FILE  the tile sheet (default: " + sheetPathForMap("MAPDIR/") + " when it exists)\n"
           "  --data D      csv (default) or base64 (zlib-compressed) layer data\n";
}

// The entry has no options of its own and no optional arguments, so the runner insists on both
// IN.tmx and MAPDIR. Their order matters: runImportTmx hands positional[0] and positional[1] to
// its request in that order. The warnings this text sends to stderr are printed by printTmxReport.
std::string importUsage()
{
    return std::string("usage: maptool import-tmx IN.tmx MAPDIR\n"
                       "Writes MAPDIR's ") +
           TileMapFileName + " and " + CollisionFileName + " from a Tiled map (and " + MapConfigFileName +
           " when it is missing or gives\n"
           "another name or size), creating MAPDIR when it does not exist. Objects added or moved in Tiled are added\n"
           "with the editor's rules (shared points, no zero-length or duplicate shapes); objects deleted or moved in\n"
           "Tiled leave their shapes removed, as the editor removes them. Warnings go to stderr.\n";
}

// The --textconv form takes one file where the other takes two, so the table marks one argument as
// optional. The runner counts arguments without looking at flags: "diff OLD" alone passes its
// check, and runDiff has to look at the number of positionals before it reads the second. From
// here on the usages are plain literals with the map's file names written out, so a change to
// TileMapFileName or CollisionFileName does not reach them.
const char* const DiffUsage =
    "usage: maptool diff OLD NEW [--json] [--png OUT.png] [--sheet FILE] [--limit N]\n"
    "       maptool diff --textconv FILE\n"
    "Compares two map directories, two TileMap.mpt or two ColMap.mpc files (a file's size then comes from its\n"
    "header): Map.cfg's name and size, the changed cells of each layer with their regions, the collision shapes\n"
    "and points added, removed and changed. Exit status 0 when equal, 1 when they differ, 2 for unusable input.\n"
    "  --json          the same as one JSON object\n"
    "  --png OUT.png   OLD beside NEW over the changed areas, changes outlined on both (scaled past 4096 pixels)\n"
    "  --sheet FILE    the tile sheet for --png (default: the editor's sheet beside NEW when it exists)\n"
    "  --limit N       regions, cells, shapes and points listed per section (default 20); the rest are counted\n"
    "  --textconv FILE print one map file as text, a line per stretch of cells, point and shape (for git)\n";

// Defaults such as the 100 here are not part of the table, whose option rules carry only the name
// and the kind of value. They are given where a run function reads the option, as readRequest does
// with its 20, so the number there and the one in the text must be changed together. In the same
// way the parse takes any word after --prefer, and telling ours from theirs is left to runMerge.
const char* const MergeUsage =
    "usage: maptool merge BASE OURS THEIRS OUT [--limit N] [--prefer ours|theirs]\n"
    "Merges two versions of one map file, TileMap.mpt or ColMap.mpc (told by the names, else by OURS' size),\n"
    "against their common BASE into OUT. Tiles: cell by cell; a cell changed differently on both sides keeps OURS\n"
    "and is a conflict. A map resized on one side (its top-left corner kept) merges at that side's size; a cell\n"
    "the other side painted outside it is a conflict; both sides resized differently, the whole file. An OUT named\n"
    "Map.cfg merges the name and the size (as one value) three-way and every other line as text, kept byte for\n"
    "byte. Collision: BASE's shapes keep their numbers, a shape removed on either side is removed,\n"
    "THEIRS' new shapes follow OURS' renumbered, by the editor's rules (shared points, no duplicates).\n"
    "Exit status 0 when merged cleanly, 1 with conflicts (listed on stderr), 2 for unusable input.\n"
    "  --limit N   conflicts, renumberings and notes listed (default 100); the rest are counted\n"
    "  --prefer S  every conflicting cell and shape takes side S (ours or theirs), both sides' clean edits kept;\n"
    "              the conflicts are still listed, and exit status 1 only for what S cannot give\n";

// The arguments follow git's placeholders: %O is the common base, %A our version, %B theirs and %P
// the path in the repository. Git takes the merged file from where %A was, which is why the result
// goes over OURS and there is no OUT. The percent signs do no harm when printed, because
// runSubcommand passes the usage as an argument to "%s%s"; used as the format itself, it would
// have %O read as a conversion.
const char* const GitMergeUsage =
    "usage: maptool git-merge BASE OURS THEIRS PATH [--limit N] [--prefer ours|theirs | --virtual-base]\n"
    "git's merge driver for TileMap.mpt, ColMap.mpc and Map.cfg (merge.maptool.driver = maptool git-merge %O %A %B\n"
    "%P): git passes -X ours and -X theirs to its own text merge only, never to this driver.\n"
    "merges as maptool merge does and writes the result over OURS. PATH tells the kind of file.\n"
    "  --limit N       conflicts, renumberings and notes listed (default 100); the rest are counted\n"
    "  --prefer S      every conflict takes side S (ours or theirs), as for maptool merge\n"
    "  --virtual-base  git merges the merge bases of a criss-cross merge (merge.maptool.recursive): each conflict\n"
    "                  is marked unmerged in the result, so that the merge that follows reports it\n";

// Git passes seven arguments for an ordinary change, nine for a rename and only the path for an
// unmerged file. The table therefore names nine and makes eight optional, which lets any count
// from one to nine through the runner; counts such as 3 or 8 are left for runGitDiff to refuse.
// The -- at the end of the configured command keeps a PATH that begins with a dash from being read
// as an option.
const char* const GitDiffUsage =
    "usage: maptool git-diff [--limit N] [--] PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX NEW-MODE [NEW-PATH INFO]\n"
    "git's external diff driver for TileMap.mpt and ColMap.mpc (diff.maptool.command = maptool git-diff --):\n"
    "prints a header in git's style for a/PATH and b/PATH, git's lines for a new, deleted, renamed or re-moded file,\n"
    "then what maptool diff prints for the two files (an OLD-FILE or NEW-FILE of /dev/null is an empty map). A side\n"
    "that cannot be read as the file's kind is one line. Exit status 0, since git stops at any other; 2 when the\n"
    "arguments are not what git passes (1, 7 or 9 of them) or the output could not be written.\n"
    "  --limit N   regions, cells, shapes and points listed per section (default 20); the rest are counted\n";

// What this command writes outlives the run: the config and the hooks call maptool by the names
// git-diff, git-merge, git-pre-commit and git-post-check. Renaming one of those entries, or
// changing its arguments, would break the repositories that are already set up. REPO is the
// entry's only argument and is optional, so runGitSetup can be called with an empty positional
// list.
const char* const GitSetupUsage =
    "usage: maptool git-setup [REPO] [--hooks]\n"
    "Sets up the repository at REPO (default: the current directory) so that git diffs and merges maps with\n"
    "maptool: diff.maptool.command (git diff, git show), diff.maptool.textconv (git log -p), merge.maptool.name\n"
    "and merge.maptool.driver in its config (with this program's absolute path), and .gitattributes lines for\n"
    "TileMap.mpt, ColMap.mpc and Map.cfg (its merge only). Prints what it wrote;\n"
    "also git mergetool's tools maptool-ours and maptool-theirs, which merge a conflicted map again from git's\n"
    "stages, each conflict taking that side, and mark it resolved.\n"
    "running it again changes nothing.\n"
    "  --hooks   also write the hooks pre-commit and pre-merge-commit, which run maptool git-pre-commit, and\n"
    "            post-merge and post-rewrite, which run maptool git-post-check; a hook that is there already is\n"
    "            moved to NAME.before-maptool and runs first\n";

// Git refuses a commit when the pre-commit hook ends with any status but 0, so a hook that passes
// this command's status on stops the commit for 2 as well as for 1. REPO may be left out, and
// runGitPreCommit then gets no positional argument.
const char* const GitPreCommitUsage =
    "usage: maptool git-pre-commit [REPO]\n"
    "git's pre-commit hook (the one git-setup writes; see its help): checks, as maptool check does, every map folder\n"
    "of the repository at REPO (default: the current directory) that has a staged Map.cfg, TileMap.mpt or\n"
    "ColMap.mpc, as git's index holds its files, and prints each error with the folder. Exit status 0 when no\n"
    "staged map has an error, 1 when one has (git then refuses the commit), 2 when git could not be asked. The\n"
    "commit is refused too when its attribute files would give a TileMap.mpt or ColMap.mpc text (a fresh clone\n"
    "would convert its line ends), named with the file and line.\n";

// HOOK is required and ARG optional, since the table leaves out at most the last one. Git gives
// post-merge a squash flag, 0 or 1, and post-rewrite the word amend or rebase, so a usual call is
// "git-post-check post-merge 0". The rewritten commits come on standard input and so do not count
// as arguments.
const char* const GitPostCheckUsage =
    "usage: maptool git-post-check HOOK [ARG]\n"
    "git's post-merge and post-rewrite hooks (the ones git-setup writes; see its help), run in the work tree\n"
    "with HOOK post-merge or post-rewrite and git's argument: checks, as maptool check does, every map folder that\n"
    "the merge (from ORIG_HEAD) or the rebase or amend (each OLD NEW line on standard input) changed, as git's\n"
    "index holds it, and prints on stderr each error, which folder holds it and how to mend it. Exit status 0\n"
    "when no such map has an error, 1 when one has (the hooks exit 0 all the same: git has done its work), 2\n"
    "when git could not be asked.\n";

// PATH is the only argument and is optional, so an empty positional list is what stands for the
// whole work tree. The limit applies to each file: at the default of 100, three conflicted files
// can list up to 300 conflicts.
const char* const ConflictsUsage =
    "usage: maptool conflicts [PATH] [--limit N]\n"
    "Lists the conflicting cells, shapes and Map.cfg values of every map file (TileMap.mpt, ColMap.mpc, Map.cfg)\n"
    "that git holds conflicted under PATH (a file or a folder that is there; default: the whole work tree), merged\n"
    "again from git's stages, as the merge driver listed them; while the merge is under way, also the lists the\n"
    "driver kept for the map files resolved since.\n"
    "Exit status 0 when no map file is conflicted, 1 when one is, 2 outside a git work tree or for a PATH that\n"
    "neither the work tree nor git's index holds.\n"
    "  --limit N   conflicts listed per file (default 100); the rest are counted\n";

// The size is an option although a new map needs one. The table has no way to mark an option as
// required and the runner checks only the positional count, so runNew has to refuse a missing
// --size itself. The limit is on the product, not on each side: 4096 x 4096 and 8192 x 2048 both
// come to exactly 16777216, while 8192 x 2049 is over it.
const char* const NewUsage =
    "usage: maptool new MAPDIR --size WxH [--name NAME]\n"
    "Makes MAPDIR (and the folders above it, when missing) a map the editor opens: Map.cfg with its name and\n"
    "size, an empty TileMap.mpt of that size and an empty ColMap.mpc, written together. Refused where any of the\n"
    "three is there.\n"
    "  --size WxH    the size in cells: W a power of two, W x H at most 16777216 (4096x4096)\n"
    "  --name NAME   the map's name in Map.cfg (default: the folder's own name)\n";

// The anchor names stand here, in the refusal that readRequest writes and in ResizeAnchorNames, so
// a new anchor has to be added to all three. --limit covers only the shapes: the lost cells need
// no limit, as printOutside gives them one line per layer with the total and the surrounding
// rectangle.
const char* const ResizeUsage =
    "usage: maptool resize MAPDIR WxH [--anchor ANCHOR] [--drop-outside] [--limit N]\n"
    "Makes MAPDIR's map W x H cells: Map.cfg's Width and Height and TileMap.mpt are rewritten together (the rest of\n"
    "Map.cfg is kept), every cell and collision point moved so that the anchor keeps its place. Painted cells that\n"
    "fall outside are gone and listed; shapes that reach outside are listed and kept, for maptool check to report.\n"
    "The three new files are on the disk before the first is renamed into place. Refused while an editor has\n"
    "MAPDIR open.\n"
    "  --anchor A      top-left (default), top, top-right, left, centre, right, bottom-left, bottom, bottom-right\n"
    "  --drop-outside  remove the shapes that reach outside the new map instead of keeping them\n"
    "  --limit N       shapes outside listed (default 20); the rest are counted\n";

// The folder read from comes first and the map written to second, in the order the table names
// them. The runner checks only how many arguments there are, so it cannot notice the two being
// swapped.
const char* const RecoverUsage =
    "usage: maptool recover RECOVERY-FOLDER MAPDIR\n"
    "Merges the map an editor kept in a recovery folder back into MAPDIR, three-way with the merge rules of the\n"
    "editor's save: the base is the folder's base/ (the map as the editor last read or saved it), ours MAPDIR's\n"
    "files as they are now (their shapes keep their numbers), theirs the recovered TileMap.mpt and ColMap.mpc\n"
    "(a file the editor did save is not there and is left alone). A disk/ folder beside them, the files a save's\n"
    "merge could not go onto, is not read. The merged files are written together, under the editor's lock.\n"
    "Exit status 0 when merged, 1 with conflicts (listed on stderr; nothing is written), 2 for unusable input.\n";

// Tells the parse that the option has a value, given as the next word or after an equals sign.
// Marking a value option as a Flag would leave its value among the positionals: "render MAPDIR
// OUT.png --sheet FILE" would then count three arguments where the entry allows two, and be
// refused.
constexpr bool TakesValue = true;
// An option that is only there or not, which the run functions ask for with hasFlag, as
// readRequest does for --drop-outside.
constexpr bool Flag = false;

// An option whose value is a count, which the parse refuses unless it is a whole number.
OptionRule countOption(const char* name) { return {name, TakesValue, 0, true}; }

} // namespace

// Adding a subcommand is one entry here, with its run function declared in SubcommandTable.h and a line for it
// in MaptoolOverview; the runner gives it --help, the option parsing and the count of its arguments.
const std::vector<Subcommand>& subcommandTable()
{
    // Built on the first call and kept until the program ends, so the usage functions run once and
    // pointers to entries stay valid. The last number of an entry is how many trailing arguments
    // may be left out; without it, all are required. For git-diff, with nine names and 8, one
    // argument passes because 1 + 8 is not below 9, while none is refused because 0 + 8 is. A run
    // function whose entry has this number must check the size of positional before indexing the
    // arguments that may be missing.
    static const std::vector<Subcommand> table = {
        {"check", checkUsage(), {{"--sheet", TakesValue}, {"--json", Flag}, {"--strict", Flag}}, {"MAPDIR"}, runCheck},
        {"render", renderUsage(),
         {{"--sheet", TakesValue}, {"--layers", TakesValue}, {"--background", TakesValue}, countOption("--threads"),
          {"--no-collision", Flag}},
         {"MAPDIR", "OUT.png"}, runRender},
        {"export-tmx", exportUsage(), {{"--sheet", TakesValue}, {"--data", TakesValue}}, {"MAPDIR", "OUT.tmx"},
         runExportTmx},
        {"import-tmx", importUsage(), {}, {"IN.tmx", "MAPDIR"}, runImportTmx},
        {"diff", DiffUsage,
         {{"--json", Flag}, {"--png", TakesValue}, {"--sheet", TakesValue}, countOption("--limit"),
          {"--textconv", Flag}},
         {"OLD", "NEW"}, runDiff, 1},
        {"merge", MergeUsage, {countOption("--limit"), {"--prefer", TakesValue}}, {"BASE", "OURS", "THEIRS", "OUT"},
         runMerge},
        {"git-merge", GitMergeUsage, {countOption("--limit"), {"--prefer", TakesValue}, {"--virtual-base", Flag}},
         {"BASE", "OURS", "THEIRS", "PATH"}, runGitMerge},
        {"git-diff", GitDiffUsage, {countOption("--limit")},
         {"PATH", "OLD-FILE", "OLD-HEX", "OLD-MODE", "NEW-FILE", "NEW-HEX", "NEW-MODE", "NEW-PATH", "INFO"}, runGitDiff,
         8},
        {"git-setup", GitSetupUsage, {{"--hooks", Flag}}, {"REPO"}, runGitSetup, 1},
        {"git-pre-commit", GitPreCommitUsage, {}, {"REPO"}, runGitPreCommit, 1},
        {"git-post-check", GitPostCheckUsage, {}, {"HOOK", "ARG"}, runGitPostCheck, 1},
        {"conflicts", ConflictsUsage, {countOption("--limit")}, {"PATH"}, runConflicts, 1},
        {"new", NewUsage, {{"--size", TakesValue}, {"--name", TakesValue}}, {"MAPDIR"}, runNew},
        {"resize", ResizeUsage, {{"--anchor", TakesValue}, {"--drop-outside", Flag}, countOption("--limit")},
         {"MAPDIR", "WxH"}, runResize},
        {"recover", RecoverUsage, {}, {"RECOVERY-FOLDER", "MAPDIR"}, runRecover},
    };
    return table;
}

// The name must match exactly, case included: the shortening that long options allow does not
// apply to subcommands. The pointer leads into the static table, so the caller must not delete it,
// and has to test it for null before passing the entry to runSubcommand.
const Subcommand* findSubcommand(const std::string& name)
{
    // The loop variable must stay a reference, since its address is returned; a copy would be gone
    // when the function ends. The first match wins, so a second entry with the same name would
    // never be reached.
    for (const Subcommand& subcommand : subcommandTable()) {
        // The std::string on the left makes this a comparison of the characters, although the
        // entry's name is a plain pointer.
        if (name == subcommand.name) return &subcommand;
    }
    return nullptr;
}
