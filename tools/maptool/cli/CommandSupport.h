// What the subcommands share: exit statuses, one-line errors, the map directory argument, the choice of sheet.
#pragma once
#include <string>
#include <vector>

#include "io/FolderLock.h"
#include "io/PendingSave.h"
#include "io/SaveBatch.h"
#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/cli/CommandLine.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFolderWrites.h"
#include "tools/maptool/files/StatusClass.h"
#include "tools/maptool/files/ToolSheet.h"

// Exit statuses: 0 done (check: no errors), 1 check found errors, 2 the input or the command line is unusable.
constexpr int ExitDone = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUnusable = 2;

// The exit status of a capability's status class.
int exitStatus(StatusClass status);

// Prints "maptool COMMAND: message" on stderr and gives the unusable-input status.
int failCommand(const std::string& command, const std::string& message);

// The sheet --sheet names, or else the editor's sheet beside the map when that exists; empty when neither
// (files/CommandPaths.h's sheetToUse).
std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory);

// Prints the notes of a finished save on stderr ("maptool COMMAND: FILE: file: note: ...").
void printPendingNotes(const std::string& command, const std::vector<CheckProblem>& notes);

// finishPendingSave of directory, whose lock the caller holds, for a command: notes on stderr ("maptool COMMAND:
// FILE: file: note: ..."); false, with reason, when a save there cannot be finished.
bool finishForCommand(const std::string& command, const std::string& directory, std::string& reason);

// settleMapDirectory for a command that reads directory: its findings go to stderr ("maptool COMMAND: FILE:
// file: note: ..."). False, with reason, when a save there cannot be finished: the command then reads nothing.
bool settleBeforeReading(const std::string& command, const std::string& directory, std::string& reason);
