// Errors, exit statuses, the sheet option and the printing of finished saves for every subcommand.
#include "tools/maptool/cli/CommandSupport.h"

#include <cstdio>

#include "io/FolderLock.h"

int exitStatus(StatusClass status)
{
    if (status == StatusClass::Done) return ExitDone;
    // Any status other than Done and Problems ends as ExitUnusable, so a value added to
    // StatusClass would too until it gets its own case.
    return status == StatusClass::Problems ? ExitProblems : ExitUnusable;
}

int failCommand(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), message.c_str());
    // Handing back the status lets a command report and leave in one statement, as runCheck does.
    return ExitUnusable;
}

std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory)
{
    return sheetToUse(optionValue(line, "--sheet", ""), mapDirectory);
}

void printPendingNotes(const std::string& command, const std::vector<CheckProblem>& notes)
{
    for (const CheckProblem& note : notes) std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), checkLine(note).c_str());
}

bool finishForCommand(const std::string& command, const std::string& directory, std::string& reason)
{
    std::vector<CheckProblem> notes;
    bool settled = finishMapDirectorySave(directory, notes, reason);
    // Printed before the result is known to the caller, so finished files are named even on
    // failure; reason is left for the caller to print.
    printPendingNotes(command, notes);
    return settled;
}

bool settleBeforeReading(const std::string& command, const std::string& directory, std::string& reason)
{
    std::vector<CheckProblem> notes;
    // Unlike finishForCommand, which relies on the caller's lock, this path takes and releases the
    // folder's lock itself.
    bool settled = settleBeforeRead(directory, notes, reason);
    printPendingNotes(command, notes);
    return settled;
}
