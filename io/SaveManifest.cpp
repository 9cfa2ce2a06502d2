// The manifest's bytes, written and read back with every bound checked before it is trusted.
#include "io/SaveManifest.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "io/ByteOrder.h"
#include "io/ContentHash.h"

namespace {

// A path is stored as its length and then its bytes, without a terminator; takePath must read the
// two in the same order.
void putPath(std::vector<unsigned char>& out, const std::string& path)
{
    putInt32(out, static_cast<std::int32_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
}

// Reads what the manifest holds from its front, never past its end.
struct ManifestReader {
    // Not owned: the caller's buffer must outlive the reader.
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
    std::string problem;
};

bool take(ManifestReader& reader, std::size_t count)
{
    // The first problem sticks: every later take fails at once, so a run of reads can be checked
    // after the last one.
    if (!reader.problem.empty()) return false;
    // Comparing what is left avoids a sum that could wrap, but needs at to be no larger than size.
    // With size 100 and at 97, a take of 4 finds 3 bytes left and fails.
    if (reader.size - reader.at >= count) return true;
    reader.problem = "is cut short after " + std::to_string(reader.size) + " bytes";
    return false;
}

std::int32_t takeInt32(ManifestReader& reader)
{
    // The 0 returned on failure looks like a stored 0; only problem tells them apart.
    if (!take(reader, 4)) return 0;
    reader.at += 4;
    return getInt32(reader.bytes + reader.at - 4);
}

std::uint64_t takeUint64(ManifestReader& reader)
{
    if (!take(reader, 8)) return 0;
    reader.at += 8;
    return getUint64(reader.bytes + reader.at - 8);
}

std::string takePath(ManifestReader& reader)
{
    std::int32_t length = takeInt32(reader);
    if (!reader.problem.empty()) return "";
    // The sign is tested before the cast, since -1 would turn into a huge size_t. The bound also
    // holds before any string is allocated.
    if (length < 1 || static_cast<std::size_t>(length) > SaveManifestLongestPath) {
        reader.problem = "names a path of " + std::to_string(length) + " bytes";
        return "";
    }
    if (!take(reader, static_cast<std::size_t>(length))) return "";
    std::string path(reinterpret_cast<const char*>(reader.bytes + reader.at), static_cast<std::size_t>(length));
    reader.at += static_cast<std::size_t>(length);
    // A C call given such a path would stop at the zero byte and act on a shorter name than the
    // one checked.
    if (path.find('\0') != std::string::npos) reader.problem = "names a path with a zero byte in it";
    return path;
}

} // namespace

std::vector<unsigned char> saveManifestBytes(const SaveManifest& manifest)
{
    // Layout: tag, format, entry count, then target, temporary, size and hash for each entry, and
    // last a checksum. readSaveManifest depends on this exact order.
    std::vector<unsigned char> bytes(SaveManifestTag, SaveManifestTag + SaveManifestTagBytes);
    putInt32(bytes, SaveManifestFormat);
    putInt32(bytes, static_cast<std::int32_t>(manifest.entries.size()));
    for (const SaveManifestEntry& entry : manifest.entries) {
        putPath(bytes, entry.target);
        putPath(bytes, entry.temporary);
        putUint64(bytes, entry.size);
        putUint64(bytes, entry.hash);
    }
    // The hash is computed before putUint64 appends it, so it covers every byte before itself.
    putUint64(bytes, contentHashOf(bytes.data(), bytes.size()));
    return bytes;
}

bool readSaveManifest(const unsigned char* bytes, std::size_t size, SaveManifest& manifest, std::string& problem)
{
    manifest = SaveManifest{};
    ManifestReader reader{bytes, size, 0, ""};
    // the checksum first: whatever else is read is then what the save wrote
    if (size > SaveManifestMostBytes) reader.problem = "is " + std::to_string(size) + " bytes, more than any can be";
    // The size test comes first so that memcmp and the checksum read stay inside the buffer. The
    // 16 bytes are 4 for the format, 4 for the count and 8 for the checksum.
    if (reader.problem.empty() && (size < SaveManifestTagBytes + 16 ||
                                   std::memcmp(bytes, SaveManifestTag, SaveManifestTagBytes) != 0))
        reader.problem = "is not a manifest of a save";
    if (reader.problem.empty() && getUint64(bytes + size - 8) != contentHashOf(bytes, size - 8))
        reader.problem = "is damaged: its checksum does not match its bytes";
    // Leaving the checksum out of size keeps an entry from running into it. After a problem, size
    // is 0 and at lies beyond it, which is harmless because take returns before subtracting.
    reader.size = reader.problem.empty() ? size - 8 : 0;
    reader.at = SaveManifestTagBytes;
    std::int32_t format = reader.problem.empty() ? takeInt32(reader) : 0;
    // Checked before the count, as the bytes after the format number mean what they do only in
    // this format.
    if (reader.problem.empty() && format != SaveManifestFormat)
        reader.problem = "has format " + std::to_string(format) + ", not " + std::to_string(SaveManifestFormat);
    std::int32_t count = reader.problem.empty() ? takeInt32(reader) : 0;
    // Zero is refused too: commitSaveBatch never writes a manifest for an empty batch.
    if (reader.problem.empty() && (count < 1 || count > SaveManifestMostEntries))
        reader.problem = "names " + std::to_string(count) + " files";
    for (std::int32_t i = 0; i < count && reader.problem.empty(); ++i) {
        SaveManifestEntry entry;
        entry.target = takePath(reader);
        entry.temporary = takePath(reader);
        entry.size = takeUint64(reader);
        entry.hash = takeUint64(reader);
        // An entry cut short is still added, but the loop then ends and the whole manifest is
        // emptied below, so no caller sees a partial list.
        manifest.entries.push_back(entry);
    }
    // The entries must end exactly where the checksum starts; otherwise the count and the contents
    // disagree.
    if (reader.problem.empty() && reader.at != reader.size) reader.problem = "has bytes after its last file";
    if (reader.problem.empty()) return true;
    manifest = SaveManifest{};
    problem = reader.problem;
    return false;
}

std::string manifestPath(const std::string& path, const std::string& folder)
{
    // With folder "Data/Maps/Map1/", the path "Data/Maps/Map1/TileMap.mpt" gives "TileMap.mpt".
    // The final "/" of folder keeps "Data/Maps/Map10/" from matching, and a path equal to folder
    // is not cut to nothing.
    if (path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size()) return path.substr(folder.size());
    if (!path.empty() && path[0] == '/') {
        // an absolute path into a folder named relatively: compare with where the folder really is
        char* real = realpath(folder.c_str(), nullptr);
        // realpath gives no final "/", so one is added before comparing. When it fails, absolute
        // is empty and the path is returned unchanged.
        std::string absolute = real ? std::string(real) + "/" : "";
        std::free(real);
        if (!absolute.empty() && path.compare(0, absolute.size(), absolute) == 0 && path.size() > absolute.size())
            return path.substr(absolute.size());
        return path;
    }
    // relative to the working directory, but outside the folder: made absolute, as the next open may start elsewhere
    char cwd[PATH_MAX];
    // If the working directory cannot be found, the path stays relative.
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}
