// The subcommands that bring maps under version control: diff, merge, and git's drivers and their set-up.
#pragma once
#include <string>
#include <vector>

// maptool diff OLD NEW [--json] [--png OUT.png] [--sheet FILE] [--limit N], or maptool diff --textconv FILE
int runDiff(const std::vector<std::string>& words);

// maptool merge BASE OURS THEIRS OUT
int runMerge(const std::vector<std::string>& words);

// maptool git-merge BASE OURS THEIRS PATH: git's merge driver (%O %A %B %P); the result replaces OURS.
int runGitMerge(const std::vector<std::string>& words);

// maptool git-setup [REPO]
int runGitSetup(const std::vector<std::string>& words);
