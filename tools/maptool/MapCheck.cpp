// The report of a check: bounded classes of findings, the directory walk, and the two ways of printing it.
#include "tools/maptool/MapCheck.h"

#include <allegro.h>
#include <cstdio>

#include "collision/CollisionFile.h"
#include "io/WholeFile.h"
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

void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets)
{
    MapConfigProblem problem;
    TileMap* map = loadTileMapKeepingConfig(directory, problem);
    std::vector<unsigned char> bytes;
    std::string tileFile = directory + TileMapFileName;
    if (!map) {
        // without a size the tile file cannot be judged; the collision file still can
        report.problems.push_back({directory + MapConfigFileName, problem.record, problem.message, false});
        ++report.errors;
    } else if (readWholeFile(tileFile, bytes)) {
        checkTileBytes(report, tileFile, *map, bytes.data(), bytes.size(), sets);
    }
    destroyTileMap(map);
    std::string collisionFile = directory + CollisionFileName;
    if (readWholeFile(collisionFile, bytes)) checkCollisionBytes(report, collisionFile, bytes.data(), bytes.size());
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
