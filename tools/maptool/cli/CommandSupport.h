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

// The directory argument with a separator at its end; false, with a reason, when it is not a directory.
bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason);

// True when path ends with extension, which is in lower case, in any case: "OUT.PNG" has ".png".
bool hasExtension(const std::string& path, const std::string& extension);

// True when path names an existing directory.
bool isDirectory(const std::string& path);

// The sheet --sheet names, or else the editor's sheet beside the map when that exists; empty when neither.
std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory);

// A file a command reads, or one that belongs to the map in use, with what it is for the message that refuses
// to write over it: "the tile sheet", "the map file".
struct CommandInput {
    std::string path;
    const char* role;
};

// The map directory's Map.cfg, TileMap.mpt and ColMap.mpc, the editor's sheet beside it, and sheetPath when given.
std::vector<CommandInput> mapDirectoryInputs(const std::string& directory, const std::string& sheetPath);

// False with a reason ("OUT: would write over the tile sheet FILE; name another output") when out is one of
// inputs: the same file by device and inode, or the same path once links, "." and ".." are resolved, which also
// finds an input that is not there yet.
bool checkOutputIsNoInput(const std::string& out, const std::vector<CommandInput>& inputs, std::string& reason);

// Prints the notes of a finished save on stderr ("maptool COMMAND: FILE: file: note: ...").
void printPendingNotes(const std::string& command, const std::vector<CheckProblem>& notes);

// finishPendingSave of directory, whose lock the caller holds, for a command: notes on stderr ("maptool COMMAND:
// FILE: file: note: ..."); false, with reason, when a save there cannot be finished.
bool finishForCommand(const std::string& command, const std::string& directory, std::string& reason);

// settleMapDirectory for a command that reads directory: its findings go to stderr ("maptool COMMAND: FILE:
// file: note: ..."). False, with reason, when a save there cannot be finished: the command then reads nothing.
bool settleBeforeReading(const std::string& command, const std::string& directory, std::string& reason);

// The size "WxH" (decimal digits, an 'x', decimal digits) as a map may have it: false with a reason naming option
// when text is no such size or breaks MapConfig's invariant (Width a power of two, at most MaxTileMapCells cells).
bool parseMapSize(const std::string& option, const std::string& text, int& width, int& height, std::string& reason);
