// Collecting findings in bounded classes, and printing a report as lines or as JSON.
#include "tools/maptool/CheckReport.h"

#include <cstdio>

// The totals count every finding while the list is capped per class, so report.errors can be
// larger than the number of errors listed.
void addProblem(ProblemClass& problems, const std::string& record, const std::string& message)
{
    ++problems.found;
    // The conditional yields the chosen counter itself, not a copy, so the increment lands in the
    // report.
    ++(problems.warning ? problems.report.warnings : problems.report.errors);
    if (problems.found > CheckLinesPerClass) return; // counted, listed by closeProblemClass
    problems.report.problems.push_back({problems.file, record, message, problems.warning});
}

// Call this once, after the last addProblem of the class: each call appends the summary line
// again. The totals stay untouched because addProblem has already counted the unlisted findings.
void closeProblemClass(ProblemClass& problems)
{
    // Three findings over the limit give "3 more" and the class's closing words; exactly at the
    // limit gives 0 and no line.
    int unlisted = problems.found - CheckLinesPerClass;
    if (unlisted <= 0) return;
    problems.report.problems.push_back(
        {problems.file, "file", std::to_string(unlisted) + " more " + problems.rest, problems.warning});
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
    // Reading bytes as unsigned keeps those from 0x80 up out of the control-character branch, so
    // UTF-8 text passes through unchanged.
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
    // An empty list closes on the same line as "problems": []; otherwise the bracket gets its own
    // line.
    return json + (report.problems.empty() ? "]}\n" : "\n]}\n");
}
