// The table of maptool's subcommands, the overview that lists them, and the run function of each.
#pragma once
#include <string>
#include <vector>

#include "tools/maptool/cli/CommandLine.h"
#include "tools/maptool/cli/Subcommand.h"

// Every subcommand, in the order the overview lists them.
const std::vector<Subcommand>& subcommandTable();

// The entry named name, or null when there is none.
const Subcommand* findSubcommand(const std::string& name);

// What "maptool --help" prints: one line or two per entry of the table.
extern const char* const MaptoolOverview;

// The run functions of the table's entries, called with exactly their positional arguments.
// maptool check MAPDIR [--sheet FILE] [--json] [--strict]
int runCheck(const CommandLine& line);

// maptool render MAPDIR OUT.png|OUT.bmp [--sheet FILE] [--layers B1,B2,F1,F2] [--no-collision] [--background RRGGBB]
int runRender(const CommandLine& line);

// maptool export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]
int runExportTmx(const CommandLine& line);

// maptool import-tmx IN.tmx MAPDIR
int runImportTmx(const CommandLine& line);

// maptool diff OLD NEW [--json] [--png OUT.png] [--sheet FILE] [--limit N], or maptool diff --textconv FILE
int runDiff(const CommandLine& line);

// maptool merge BASE OURS THEIRS OUT [--limit N]
int runMerge(const CommandLine& line);

// maptool git-merge BASE OURS THEIRS PATH: git's merge driver (%O %A %B %P); the result replaces OURS.
int runGitMerge(const CommandLine& line);

// maptool git-diff PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX NEW-MODE [NEW-PATH INFO]: git's external diff
// driver; always status 0 unless it could not run, since git stops the whole diff at any other.
int runGitDiff(const CommandLine& line);

// maptool git-setup [REPO] [--hooks]
int runGitSetup(const CommandLine& line);

// maptool new MAPDIR --size WxH [--name NAME]
int runNew(const CommandLine& line);

// maptool resize MAPDIR WxH [--anchor ANCHOR] [--drop-outside] [--limit N]
int runResize(const CommandLine& line);

// maptool git-pre-commit [REPO]: the pre-commit hook's check of the staged maps.
int runGitPreCommit(const CommandLine& line);

// maptool git-post-check: the post-merge and post-rewrite hooks' check of what a merge, a rebase or an amend left.
int runGitPostCheck(const CommandLine& line);

// maptool conflicts [PATH] [--limit N]
int runConflicts(const CommandLine& line);

// maptool recover RECOVERY-FOLDER MAPDIR
int runRecover(const CommandLine& line);
