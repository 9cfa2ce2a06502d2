// What a map's files were when a session opened them, small enough to keep in a journal's header: for each file
// its presence, size and content hash, so that a later start can tell whether the journal still applies to them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/FileSnapshot.h"

// One file of a fingerprint. Invariant: name is the file's name in its map folder (no "/"); when present is
// false, size and hash are 0. hash is the content hash (io/ContentHash.h) of all size bytes.
struct FileFingerprint {
    std::string name;
    bool present = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
};

// The files of one map folder, in the order the caller names them.
struct MapFingerprint {
    std::vector<FileFingerprint> files;
};

// Bounds a fingerprint read from a file keeps to: a map's few files, each with a name as long as a folder holds.
constexpr std::size_t FingerprintMostFiles = 16;
constexpr std::size_t FingerprintLongestName = 255;

// The fingerprint of the file called name as snapshot saw it, without reading it again.
FileFingerprint fingerprintOfSnapshot(const std::string& name, const FileSnapshot& snapshot);

// Reads the files called names in folder (which ends with "/"). False, with error set to the errno, when one of
// them is there and cannot be read; a missing file fingerprints as missing.
bool takeMapFingerprint(const std::string& folder, const std::vector<std::string>& names, MapFingerprint& fingerprint,
                        int& error);

// True when both name the same files in the same order, each equally present, of the same size and hash.
bool sameFingerprint(const MapFingerprint& a, const MapFingerprint& b);

// Appends fingerprint's bytes, little-endian: uint32 file count; per file uint32 name length and the name's
// bytes, uint32 presence (1 present, 0 missing), uint64 size and uint64 hash.
void appendFingerprintBytes(std::vector<unsigned char>& out, const MapFingerprint& fingerprint);

// Reads a fingerprint from bytes at *at, never past size, and moves *at past it. False (fingerprint empty) when
// they do not hold a whole one within the bounds above.
bool readFingerprintBytes(const unsigned char* bytes, std::size_t size, std::size_t* at, MapFingerprint& fingerprint);
