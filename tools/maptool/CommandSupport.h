// What the subcommands share: their one-line errors, the map directory argument and the choice of sheet.
#pragma once
#include <string>

#include "tools/maptool/CommandLine.h"
#include "tools/maptool/ToolSheet.h"

// Prints "maptool COMMAND: message" on stderr and gives the unusable-input status.
int failCommand(const std::string& command, const std::string& message);

// The directory argument with a separator at its end; false, with a reason, when it is not a directory.
bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason);

// True when path names an existing directory.
bool isDirectory(const std::string& path);

// The sheet --sheet names, or else the editor's sheet beside the map when that exists; empty when neither.
std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory);
