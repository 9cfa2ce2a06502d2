// Errors, directory arguments and sheet choice for every subcommand.
#include "tools/maptool/CommandSupport.h"

#include <cstdio>
#include <sys/stat.h>

int failCommand(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), message.c_str());
    return ExitUnusable;
}

bool lockFolderOfFile(const std::string& file, FolderLock& lock, std::string& reason)
{
    std::size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (lockFolder(lock, folder, reason)) return true;
    reason = folderName(folder) + " " + reason;
    return false;
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason)
{
    if (!isDirectory(argument)) {
        reason = argument + ": not a map directory";
        return false;
    }
    directory = argument.back() == '/' ? argument : argument + "/";
    return true;
}

std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory)
{
    std::string given = optionValue(line, "--sheet", "");
    if (!given.empty()) return given;
    std::string editorSheet = editorSheetPathFor(mapDirectory);
    struct stat status;
    return stat(editorSheet.c_str(), &status) == 0 ? editorSheet : "";
}
