// The findings of a check, the bounded classes that collect them, and the two ways of printing them.
#pragma once
#include <string>
#include <vector>

// Errors are what the editor refuses, cuts or cannot show; warnings what it tolerates but what changes what is
// found or shown (duplicates, shapes outside the map); notes what the editor's own editing leaves and nothing
// uses (the points of removed shapes, the point of a click that drew no segment).
enum class CheckSeverity { Error, Warning, Note };

// One finding. record names the place inside the file: "header", "file", "Width", "point 3", "shape 7",
// "B1 cell (4, 2)".
struct CheckProblem {
    std::string file;
    std::string record;
    std::string message;
    CheckSeverity severity;
};

// Invariant: problems in the order found, file by file (Map.cfg, TileMap.mpt, ColMap.mpc) and record by record
// within a file; errors, warnings and notes count them. One class of problem in one file lists at most
// CheckLinesPerClass records, followed by one line that counts the rest.
struct CheckReport {
    std::vector<CheckProblem> problems;
    int errors = 0;
    int warnings = 0;
    int notes = 0;
};

// The most lines one class of problem of one file prints before its count of the rest.
constexpr int CheckLinesPerClass = 100;

// Invariant: found counts every finding added; the first CheckLinesPerClass of them are in report, and
// closeProblemClass adds one line for the others. rest completes "N more ...", e.g. "points are used by no shape".
struct ProblemClass {
    CheckReport& report;
    std::string file;
    CheckSeverity severity;
    std::string rest;
    int found = 0;
};

// Counts one finding and lists it while the class has room.
void addProblem(ProblemClass& problems, const std::string& record, const std::string& message);

// Adds the line that counts the findings that were not listed, if any.
void closeProblemClass(ProblemClass& problems);

// "FILE: RECORD: message", with "warning: " or "note: " before the message of a warning or a note.
std::string checkLine(const CheckProblem& problem);

// The report as one JSON object: {"errors": N, "warnings": N, "notes": N, "problems": [{file, record, severity,
// message}]}, severity "error", "warning" or "note".
std::string checkJson(const CheckReport& report);

