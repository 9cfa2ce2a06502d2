// Collecting findings in bounded classes, and printing a report as lines or as JSON.
#include "tools/maptool/check/CheckReport.h"

#include "tools/maptool/files/JsonText.h"

namespace {

// Returns a reference so that addProblem can raise the counter in place. Any severity other than
// Warning and Note counts as an error.
int& severityCount(CheckReport& report, CheckSeverity severity)
{
    if (severity == CheckSeverity::Warning) return report.warnings;
    if (severity == CheckSeverity::Note) return report.notes;
    return report.errors;
}

const char* severityName(CheckSeverity severity)
{
    if (severity == CheckSeverity::Warning) return "warning";
    if (severity == CheckSeverity::Note) return "note";
    return "error";
}

} // namespace

// Both counters rise before the limit is tested, so the report's totals include findings that are
// not listed.
void addProblem(ProblemClass& problems, const std::string& record, const std::string& message)
{
    ++problems.found;
    ++severityCount(problems.report, problems.severity);
    // found already includes this finding, so number 100 is still listed and 101 is the first left
    // out.
    if (problems.found > CheckLinesPerClass) return; // counted, listed by closeProblemClass
    problems.report.problems.push_back({problems.file, record, message, problems.severity});
}

// Call once, after the class's last addProblem; a second call would add the line again.
void closeProblemClass(ProblemClass& problems)
{
    int unlisted = problems.found - CheckLinesPerClass;
    if (unlisted <= 0) return;
    // Pushed directly, not through addProblem, so the line is not counted as a finding. With 130
    // found it reads "30 more" followed by rest.
    problems.report.problems.push_back(
        {problems.file, "file", std::to_string(unlisted) + " more " + problems.rest, problems.severity});
}

std::string checkLine(const CheckProblem& problem)
{
    std::string line = problem.file + ": " + problem.record + ": ";
    if (problem.severity != CheckSeverity::Error) line += severityName(problem.severity) + std::string(": ");
    return line + problem.message;
}

std::string checkJson(const CheckReport& report)
{
    std::string json = "{\"errors\": " + std::to_string(report.errors) +
                       ", \"warnings\": " + std::to_string(report.warnings) +
                       ", \"notes\": " + std::to_string(report.notes) + ", \"problems\": [";
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
        const CheckProblem& problem = report.problems[i];
        // The comma goes before every entry but the first, so none trails the last.
        json += i ? ",\n  " : "\n  ";
        json += "{\"file\": " + jsonString(problem.file) + ", \"record\": " + jsonString(problem.record) +
                ", \"severity\": \"" + severityName(problem.severity) + "\"" +
                ", \"message\": " + jsonString(problem.message) + "}";
    }
    // An empty list closes on the same line, as "problems": []}.
    return json + (report.problems.empty() ? "]}\n" : "\n]}\n");
}
