// Paths, scratch folders and process runs shared by the maptool tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "io/FolderLock.h"

// The fixture folder with its separator: tests/tools/fixtures/.
inline std::string fixturePath(const std::string& name) { return std::string(MAPTOOL_FIXTURES) + name; }

// A fresh empty folder for one test, under the build tree; ends with a separator.
inline std::string scratchFolder(const std::string& name)
{
    std::filesystem::path folder = std::filesystem::path(MAPTOOL_SCRATCH) / MAPTOOL_TEST_NAME / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

// Every byte of the file at path; empty when it cannot be read.
inline std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string fileText(const std::string& path)
{
    std::vector<unsigned char> bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// What one run of a program printed and how it ended.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs command through the shell with stdout and stderr caught in files beside scratch.
inline ProgramRun runProgram(const std::string& command, const std::string& scratch)
{
    std::string outPath = scratch + "stdout.txt", errPath = scratch + "stderr.txt";
    int raw = std::system((command + " >" + outPath + " 2>" + errPath).c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, fileText(outPath), fileText(errPath)};
}

// The maptool binary with arguments, quoted by the caller where needed.
inline std::string maptool(const std::string& arguments) { return std::string(MAPTOOL_EXE) + " " + arguments; }

// One command line of maptool and what it must end with.
struct CommandCase {
    const char* name;
    std::string arguments;
    int status;
    const char* outPart;  // expected in stdout ("" for anything)
    const char* errPart;  // expected in stderr ("" for nothing at all)
};

// Runs the case in a scratch folder of its own: its status, its stdout, and its stderr, which for a refused
// command line (status 2) is exactly one line.
inline void checkCommandCase(const CommandCase& c)
{
    std::string scratch = scratchFolder(c.name);
    ProgramRun run = runProgram("cd " + scratch + " && " + maptool(c.arguments), scratch);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.outPart), std::string::npos) << run.out;
    if (*c.errPart == '\0') {
        EXPECT_EQ(run.err, "");
        return;
    }
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    // with no arguments at all the usage is the error, many lines long
    if (c.status == 2 && !c.arguments.empty()) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A copy of the fixture map directory name in folder + "map/", for tests that put odd files into it; ends with a
// separator.
// Copies the files of the map folder from into to (made when missing), but for a folder lock: a test that runs
// maptool on the same fixture meanwhile holds one there for a moment, gone before it could be copied.
inline void copyMapFolder(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (name == FolderLockName) continue;
        std::filesystem::copy(entry.path(), to + "/" + name, std::filesystem::copy_options::recursive);
    }
}

inline std::string copiedFixture(const std::string& name, const std::string& folder)
{
    std::string copy = folder + "map/";
    copyMapFolder(fixturePath(name), copy);
    return copy;
}

// What a test puts in place of one file of a map directory (or beside it) before the tool meets it.
enum class OddFile { Fifo, Folder, RandomDevice, LargeConfig, Unreadable, Leftover };

// Replaces directory + name with an odd file of that kind. False when the machine cannot make it.
inline bool putOddFile(const std::string& directory, const std::string& name, OddFile kind)
{
    std::string path = directory + name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    switch (kind) {
    case OddFile::Fifo: return mkfifo(path.c_str(), 0644) == 0;
    case OddFile::Folder: return std::filesystem::create_directory(path, ignored);
    case OddFile::RandomDevice: return symlink("/dev/urandom", path.c_str()) == 0;
    case OddFile::LargeConfig:
        writeFile(path, "Width = 16\nHeight = 8\n");
        return truncate(path.c_str(), 300 << 20) == 0;
    case OddFile::Unreadable: writeFile(path, "Width = 16\nHeight = 8\n"); return chmod(path.c_str(), 0) == 0;
    case OddFile::Leftover: writeFile(path, "half a save"); return true;
    }
    return false;
}

