// The manifest of a save of several files: which temporary file is to be renamed onto which target, and what it
// holds. It is written whole into the map folder before the first rename and removed after the last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The manifest's name in the map folder. Its own temporary file is "PendingSave.manifest.saving-XXXXXX".
constexpr const char* SaveManifestName = "PendingSave.manifest";

// Layout, little-endian: the 4 bytes "MSAV", int32 format number, int32 entry count; per entry int32 length and
// bytes of the target path, the same of the temporary path, uint64 size and uint64 content hash (ContentHash);
// last a uint64 content hash of every byte before it, so that a torn or foreign file is told apart.
constexpr std::size_t SaveManifestTagBytes = 4;
constexpr const char SaveManifestTag[SaveManifestTagBytes + 1] = "MSAV";
constexpr std::int32_t SaveManifestFormat = 1;
// Bounds a manifest keeps to: a map's few files, paths as long as the system takes, the file well under 64 KiB.
constexpr int SaveManifestMostEntries = 16;
constexpr std::size_t SaveManifestLongestPath = 4096;
constexpr std::size_t SaveManifestMostBytes = 1 << 16;

// One file of the save. target is the file really replaced (symbolic links followed), by its plain name when it is
// one of the map folder's own files ("TileMap.mpt"), the only kind the next open finishes; else relative to the
// folder when it lies under it ("../shared/TileMap.mpt"), absolute otherwise, for the refusal to name. temporary is
// named the same way. size and hash are those of the new bytes.
struct SaveManifestEntry {
    std::string target;
    std::string temporary;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
};

// Invariant: 1 to SaveManifestMostEntries entries, each path 1 to SaveManifestLongestPath bytes without a zero.
struct SaveManifest {
    std::vector<SaveManifestEntry> entries;
};

// The bytes of manifest's file.
std::vector<unsigned char> saveManifestBytes(const SaveManifest& manifest);

// Reads the bytes of a manifest's file. False, with problem completing "the manifest ..." ("is cut short after
// 20 bytes"), when they are not a whole manifest of this format; manifest is then empty.
bool readSaveManifest(const unsigned char* bytes, std::size_t size, SaveManifest& manifest, std::string& problem);

// path as a manifest names it: relative to folder (which ends in "/") when it lies under it, else absolute.
std::string manifestPath(const std::string& path, const std::string& folder);
