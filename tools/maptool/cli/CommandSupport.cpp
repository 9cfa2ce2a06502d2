// Errors, exit statuses, the sheet option and the printing of finished saves for every subcommand.
#include "tools/maptool/cli/CommandSupport.h"

#include <cstdio>

#include "io/FolderLock.h"
#include "tiles/MapConfig.h"

int exitStatus(StatusClass status)
{
    if (status == StatusClass::Done) return ExitDone;
    return status == StatusClass::Problems ? ExitProblems : ExitUnusable;
}

int failCommand(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), message.c_str());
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
    printPendingNotes(command, notes);
    return settled;
}

bool settleBeforeReading(const std::string& command, const std::string& directory, std::string& reason)
{
    std::vector<CheckProblem> notes;
    bool settled = settleBeforeRead(directory, notes, reason);
    printPendingNotes(command, notes);
    return settled;
}

bool parseMapSize(const std::string& option, const std::string& text, int& width, int& height, std::string& reason)
{
    std::size_t cross = text.find('x');
    auto digits = [](const std::string& part) {
        return !part.empty() && part.size() <= 9 &&
               part.find_first_not_of("0123456789") == std::string::npos;
    };
    std::string across = cross == std::string::npos ? "" : text.substr(0, cross);
    std::string down = cross == std::string::npos ? "" : text.substr(cross + 1);
    if (!digits(across) || !digits(down)) {
        reason = option + ": \"" + text + "\" is not a size WxH in cells, such as 256x128";
        return false;
    }
    MapConfig config{"", std::stoi(across), std::stoi(down)};
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) {
        reason = option + ": " + problem.record + " " + problem.message + " (the editor takes a Width that is a power "
                 "of two and at most " + std::to_string(MaxTileMapCells) + " cells)";
        return false;
    }
    width = config.width, height = config.height;
    return true;
}
