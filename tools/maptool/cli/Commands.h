// maptool's entry point: the subcommand that the first word names, or the overview.
#pragma once
#include <string>
#include <vector>

// Runs the subcommand that words[0] names; the words of main without the program's name. Gives the exit status.
int runMaptool(const std::vector<std::string>& words);
