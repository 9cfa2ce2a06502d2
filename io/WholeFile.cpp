// Whole-file reads through the checked open, and all-or-nothing writes.
#include "io/WholeFile.h"

// Reduces a checked read, and a writer's open, write and close in that order, to one bool each.
bool readWholeFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>& bytes)
{
    std::string problem;
    return readReadableFile(path, maxBytes, bytes, problem) == FileOpening::Opened;
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, WriteOutcome* outcome)
{
    FileWriter writer;
    bool written = openFileWriter(writer, path);
    if (written) {
        writeFileBytes(writer, bytes.data(), bytes.size());
        // Once the file is open, this result alone decides success.
        written = closeFileWriter(writer);
    }
    // Filled in after the close, and also when the open failed.
    if (outcome) *outcome = writer.outcome;
    return written;
}
