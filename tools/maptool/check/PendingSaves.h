// Saves that were cut short in a map directory, finished before a command reads or rewrites its files, and what
// finishing them did as findings.
#pragma once
#include <string>
#include <vector>

#include "io/PendingSave.h"
#include "tools/maptool/check/CheckReport.h"

// The files of a map directory that a save writes, whose leftover temporary files a finished save removes.
std::vector<std::string> mapDirectoryFileNames();

// What finishPendingSave did, as findings of record "file": a note for each file put in place and each leftover
// removed, an error when the save cannot be finished.
void addPendingSaveFindings(CheckReport& report, const PendingSave& pending);

// Finishes a cut-short save of directory (finishPendingSave) under the folder's lock, and adds what it did to
// report. An editor that holds the lock is left alone: it finished any such save when it opened the map, and what
// is in the folder now is its own. False when a save there cannot be finished.
bool settleMapDirectory(const std::string& directory, CheckReport& report);

// finishPendingSave of directory, whose lock the caller holds: notes gets a note for each file it put in place or
// removed; false, with reason ("MANIFEST problem"), when a save there cannot be finished.
bool finishMapDirectorySave(const std::string& directory, std::vector<CheckProblem>& notes, std::string& reason);

// finishMapDirectorySave of directory for a command that only reads it, under the folder's lock; an editor that
// holds the lock is left alone. False, with reason, when a save there cannot be finished: read nothing then.
bool settleBeforeRead(const std::string& directory, std::vector<CheckProblem>& notes, std::string& reason);
