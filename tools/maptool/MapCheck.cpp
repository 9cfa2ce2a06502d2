// The report of a check: bounded classes of findings, the directory walk, and the two ways of printing it.
#include "tools/maptool/MapCheck.h"

#include <allegro.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>

#include "collision/CollisionFile.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/ProblemClass.h"

void addProblem(ProblemClass& problems, const std::string& record, const std::string& message)
{
    ++problems.found;
    ++(problems.warning ? problems.report.warnings : problems.report.errors);
    if (problems.found > CheckLinesPerClass) return; // counted, listed by closeProblemClass
    problems.report.problems.push_back({problems.file, record, message, problems.warning});
}

void closeProblemClass(ProblemClass& problems)
{
    int unlisted = problems.found - CheckLinesPerClass;
    if (unlisted <= 0) return;
    problems.report.problems.push_back(
        {problems.file, "file", std::to_string(unlisted) + " more " + problems.rest, problems.warning});
}

namespace {

void addError(CheckReport& report, const std::string& file, const std::string& record, const std::string& message)
{
    report.problems.push_back({file, record, message, false});
    ++report.errors;
}

// The tile file judged against Map.cfg's size. Only as many bytes are read as the map can hold: the file's size
// alone tells how much more there is.
void checkTileFile(CheckReport& report, const std::string& directory, const MapConfig& config, TileSet* const* sets)
{
    std::string file = directory + TileMapFileName;
    ReadableFile opened;
    std::string problem;
    FileOpening opening = openReadableFile(file, AnyFileSize, opened, problem);
    // a missing file is a map never saved
    if (opening == FileOpening::Missing) return;
    if (opening == FileOpening::Refused) return addError(report, file, TileFileRecord, problem);
    TileMap* map = createTileMap(config);
    std::uint64_t needed = TileMapHeaderSize + 8 * static_cast<std::uint64_t>(config.width) * config.height;
    std::vector<unsigned char> bytes(map ? static_cast<std::size_t>(std::min(opened.size, needed)) : 0);
    std::size_t wanted = bytes.size();
    bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), opened.file));
    // a file that shrank while it was read is judged by what it held
    std::uint64_t fileSize = bytes.size() < wanted ? bytes.size() : opened.size;
    closeReadableFile(opened);
    if (!map) {
        addError(report, directory + MapConfigFileName, "Width", "the map needs more memory than is free");
        return;
    }
    checkTileBytes(report, file, *map, bytes.data(), bytes.size(), fileSize, sets);
    destroyTileMap(map);
}

// Every temporary file that a cut-short save left in the folder, by name.
void reportLeftovers(CheckReport& report, const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (isLeftoverTemporaryName(entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        report.problems.push_back({directory + name, "file", LeftoverMessage, true});
        ++report.warnings;
    }
}

} // namespace

void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets)
{
    MapConfig config;
    TileMapProblem problem;
    // without a size the tile file cannot be judged; the collision file still can
    if (readMapDirectoryConfig(directory, config, problem)) {
        checkTileFile(report, directory, config, sets);
    } else {
        addError(report, problem.file, problem.record, problem.message);
    }
    std::string collisionFile = directory + CollisionFileName;
    std::vector<unsigned char> bytes;
    std::string why;
    FileOpening opening = readReadableFile(collisionFile, MaxCollisionFileBytes, bytes, why);
    if (opening == FileOpening::Refused) addError(report, collisionFile, "file", why);
    if (opening == FileOpening::Opened) checkCollisionBytes(report, collisionFile, bytes.data(), bytes.size());
    reportLeftovers(report, directory);
}

std::string checkLine(const CheckProblem& problem)
{
    return problem.file + ": " + problem.record + ": " + (problem.warning ? "warning: " : "") + problem.message;
}

namespace {

// text as a JSON string literal.
std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

} // namespace

std::string checkJson(const CheckReport& report)
{
    std::string json = "{\"errors\": " + std::to_string(report.errors) +
                       ", \"warnings\": " + std::to_string(report.warnings) + ", \"problems\": [";
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
        const CheckProblem& problem = report.problems[i];
        json += i ? ",\n  " : "\n  ";
        json += "{\"file\": " + jsonString(problem.file) + ", \"record\": " + jsonString(problem.record) +
                ", \"severity\": " + (problem.warning ? "\"warning\"" : "\"error\"") +
                ", \"message\": " + jsonString(problem.message) + "}";
    }
    return json + (report.problems.empty() ? "]}\n" : "\n]}\n");
}
