// The subcommands of maptool: each takes the words after its name and returns the exit status.
#pragma once
#include <string>
#include <vector>

// Exit statuses: 0 done (check: no errors), 1 check found errors, 2 the input or the command line is unusable.
constexpr int ExitDone = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUnusable = 2;

// maptool check MAPDIR [--sheet FILE] [--json] [--strict]
int runCheck(const std::vector<std::string>& words);

// maptool render MAPDIR OUT.png|OUT.bmp [--sheet FILE] [--layers B1,B2,F1,F2] [--no-collision] [--background RRGGBB]
int runRender(const std::vector<std::string>& words);

// maptool export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]
int runExportTmx(const std::vector<std::string>& words);

// maptool import-tmx IN.tmx MAPDIR
int runImportTmx(const std::vector<std::string>& words);

// Runs the subcommand that words[0] names; the words of main without the program's name.
int runMaptool(const std::vector<std::string>& words);
