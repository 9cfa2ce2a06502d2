// Collecting the findings of one class of problem in one file, with the number of lines kept bounded.
#pragma once
#include <string>

#include "tools/maptool/MapCheck.h"

// Invariant: found counts every finding added; the first CheckLinesPerClass of them are in report, and
// closeProblemClass adds one line for the others. rest completes "N more ...", e.g. "points are used by no shape".
struct ProblemClass {
    CheckReport& report;
    std::string file;
    bool warning;
    std::string rest;
    int found = 0;
};

// Counts one finding and lists it while the class has room.
void addProblem(ProblemClass& problems, const std::string& record, const std::string& message);

// Adds the line that counts the findings that were not listed, if any.
void closeProblemClass(ProblemClass& problems);
