// Paths, scratch folders and process runs shared by the maptool tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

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
