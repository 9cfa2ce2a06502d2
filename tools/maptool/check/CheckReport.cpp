// Collecting findings in bounded classes, and printing a report as lines or as JSON.
#include "tools/maptool/check/CheckReport.h"

#include <cstdio>

namespace {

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

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0 when none does there: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong below U+0800
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong below U+10000
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0; // a continuation byte, an overlong lead or a lead beyond U+10FFFF
    }
    if (text.size() - at < length) return 0;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

} // namespace

void addProblem(ProblemClass& problems, const std::string& record, const std::string& message)
{
    ++problems.found;
    ++severityCount(problems.report, problems.severity);
    if (problems.found > CheckLinesPerClass) return; // counted, listed by closeProblemClass
    problems.report.problems.push_back({problems.file, record, message, problems.severity});
}

void closeProblemClass(ProblemClass& problems)
{
    int unlisted = problems.found - CheckLinesPerClass;
    if (unlisted <= 0) return;
    problems.report.problems.push_back(
        {problems.file, "file", std::to_string(unlisted) + " more " + problems.rest, problems.severity});
}

std::string checkLine(const CheckProblem& problem)
{
    std::string line = problem.file + ": " + problem.record + ": ";
    if (problem.severity != CheckSeverity::Error) line += severityName(problem.severity) + std::string(": ");
    return line + problem.message;
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
}

std::string checkJson(const CheckReport& report)
{
    std::string json = "{\"errors\": " + std::to_string(report.errors) +
                       ", \"warnings\": " + std::to_string(report.warnings) +
                       ", \"notes\": " + std::to_string(report.notes) + ", \"problems\": [";
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
        const CheckProblem& problem = report.problems[i];
        json += i ? ",\n  " : "\n  ";
        json += "{\"file\": " + jsonString(problem.file) + ", \"record\": " + jsonString(problem.record) +
                ", \"severity\": \"" + severityName(problem.severity) + "\"" +
                ", \"message\": " + jsonString(problem.message) + "}";
    }
    return json + (report.problems.empty() ? "]}\n" : "\n]}\n");
}
