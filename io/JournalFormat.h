// The bytes of a session journal: a header naming the map folder and the fingerprint of its files, then records of
// opaque payloads, each with its length and checksum, read back up to the first that is not whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/Fingerprint.h"

// Layout, little-endian. The header: the 8 bytes JournalMagic, uint32 JournalFormat, uint32 length and bytes of
// the map folder's absolute path, the fingerprint (io/Fingerprint.h), then a uint64 content hash of every header
// byte before it. Then the records, each a uint32 payload length, a uint64 checksum and the payload. The
// checksum is the content hash of the record's index (uint64, counted from 0 after the header) followed by the
// payload, so a record of zeros, a record out of its place and a torn one never pass.
constexpr std::size_t JournalMagicBytes = 8;
constexpr const char JournalMagic[JournalMagicBytes + 1] = "MEDJRNL\x1a";
constexpr std::uint32_t JournalFormat = 1;
constexpr std::size_t JournalRecordHeadBytes = 12;
constexpr std::size_t JournalLongestPath = 4096;
// The record the journal writes of its own accord before a save decides to put its files in place: the byte
// JournalSavedMark, the 8 bytes JournalSavedTag, the fingerprint of the files as that save leaves them, then a
// uint64 of how many records from the journal's first the saved files hold (a save from a copy of the map holds
// those before the copy, not the steps made while it ran, which may come before its mark). A mark of an earlier
// build ends after the fingerprint and holds every record before it. The editor's payloads begin with a record
// kind of 1 or more, so none of them is taken for one.
constexpr unsigned char JournalSavedMark = 0;
constexpr std::size_t JournalSavedTagBytes = 8;
constexpr const char JournalSavedTag[JournalSavedTagBytes + 1] = "SAVEDMAP";
// Bounds a journal keeps to, so that a damaged length can never ask for more memory than a session could write.
constexpr std::uint64_t JournalMostBytes = std::uint64_t(4) << 30;
constexpr std::uint32_t JournalMostRecordBytes = 256u << 20;

// One record's place in a journal's bytes.
struct JournalRecordSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// A journal as read. Invariant: every span lies inside bytes, after the header; wholeBytes is the end of the
// header and every whole record, at most bytes.size().
struct JournalContents {
    std::vector<unsigned char> bytes;
    std::string mapFolder;
    MapFingerprint fingerprint;
    std::vector<JournalRecordSpan> records;
    std::size_t wholeBytes = 0;
};

// What parseJournal found.
enum class JournalReading {
    Whole,      // a header and whole records, to the last byte
    Torn,       // a header and whole records up to a record that was cut off or damaged; what follows is dropped
    NotAJournal // no whole header of this format: nothing can be trusted
};

// Reads contents.bytes: the header, then records up to the first that is not whole. NotAJournal, with problem
// completing "the journal ..." ("has no journal header"), when the header is not one of this format.
JournalReading parseJournal(JournalContents& contents, std::string& problem);

// The payload of record i.
inline const unsigned char* journalRecordBytes(const JournalContents& contents, std::size_t i)
{
    return contents.bytes.data() + contents.records[i].offset;
}

// The payload of a saved mark for a save that leaves the files as saved says, holding the first held records.
std::vector<unsigned char> journalSavedMarkBytes(const MapFingerprint& saved, std::uint64_t held);

// True, with saved and held set, when record i of contents is a saved mark whole; false for every other payload.
// held is at most i: a mark holds no record after it.
bool readJournalSavedMark(const JournalContents& contents, std::size_t i, MapFingerprint& saved, std::uint64_t& held);

// The header's bytes for a journal of the map folder at absolute path mapFolder, opened with fingerprint.
std::vector<unsigned char> journalHeaderBytes(const std::string& mapFolder, const MapFingerprint& fingerprint);

// Appends record index's bytes (head and payload) to out.
void appendJournalRecordBytes(std::vector<unsigned char>& out, std::uint64_t index, const void* payload,
                              std::size_t size);

