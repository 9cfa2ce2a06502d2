// Map fingerprints: taken from snapshots, compared, and written in the little-endian layout of their header.
#include "io/Fingerprint.h"

#include "io/ByteOrder.h"

namespace {

// These two values are stored in the written bytes, so changing either one makes fingerprints
// already on disk unreadable or reverses their meaning.
constexpr std::uint32_t FilePresent = 1;
constexpr std::uint32_t FileMissing = 0;

void putUint32(std::vector<unsigned char>& out, std::uint32_t v)
{
    // The cast only relabels the 32 bits: 0xFFFFFFFF goes out as -1, and takeUint32 casts it back.
    putInt32(out, static_cast<std::int32_t>(v));
}

// Reads count bytes at *at when they are all there; moves *at past them.
const unsigned char* take(const unsigned char* bytes, std::size_t size, std::size_t* at, std::size_t count)
{
    // Subtracting avoids the overflow that *at + count could have, but needs *at <= size on entry.
    // With size 20 and *at 18, a count of 4 finds 2 bytes left, gives null and leaves *at at 18.
    if (size - *at < count) return nullptr;
    *at += count;
    return bytes + *at - count;
}

bool takeUint32(const unsigned char* bytes, std::size_t size, std::size_t* at, std::uint32_t& value)
{
    const unsigned char* p = take(bytes, size, at, 4);
    if (p) value = static_cast<std::uint32_t>(getInt32(p));
    return p != nullptr;
}

bool takeUint64(const unsigned char* bytes, std::size_t size, std::size_t* at, std::uint64_t& value)
{
    const unsigned char* p = take(bytes, size, at, 8);
    if (p) value = getUint64(p);
    return p != nullptr;
}

bool readFile(const unsigned char* bytes, std::size_t size, std::size_t* at, FileFingerprint& file)
{
    std::uint32_t length = 0, presence = 0;
    // The length is bounded before any name bytes are taken; a length of 0 passes and gives an
    // empty name.
    if (!takeUint32(bytes, size, at, length) || length > FingerprintLongestName) return false;
    const unsigned char* name = take(bytes, size, at, length);
    if (!name) return false;
    file.name.assign(reinterpret_cast<const char*>(name), length);
    // Values other than 0 and 1 are refused rather than read as true.
    if (!takeUint32(bytes, size, at, presence) || (presence != FilePresent && presence != FileMissing)) return false;
    file.present = presence == FilePresent;
    if (!takeUint64(bytes, size, at, file.size) || !takeUint64(bytes, size, at, file.hash)) return false;
    // a missing file has nothing to measure
    return file.present || (file.size == 0 && file.hash == 0);
}

} // namespace

FileFingerprint fingerprintOfSnapshot(const std::string& name, const FileSnapshot& snapshot)
{
    FileFingerprint file;
    file.name = name;
    file.present = snapshot.present;
    // A missing file keeps the zero defaults, which readFile insists on when the bytes are read
    // back. The snapshot's regular flag is not carried over.
    if (snapshot.present) {
        file.size = snapshot.size;
        file.hash = snapshot.hash;
    }
    return file;
}

bool takeMapFingerprint(const std::string& folder, const std::vector<std::string>& names, MapFingerprint& fingerprint,
                        int& error)
{
    fingerprint.files.clear();
    for (const std::string& name : names) {
        FileSnapshot snapshot;
        // One unreadable file empties the whole list, so a caller never sees a fingerprint of only
        // some names.
        if (!takeFileSnapshot(folder + name, snapshot, error)) return fingerprint.files.clear(), false;
        fingerprint.files.push_back(fingerprintOfSnapshot(name, snapshot));
    }
    return true;
}

bool sameFingerprint(const MapFingerprint& a, const MapFingerprint& b)
{
    // Equal counts make the index into b valid below.
    if (a.files.size() != b.files.size()) return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const FileFingerprint& x = a.files[i];
        const FileFingerprint& y = b.files[i];
        if (x.name != y.name || x.present != y.present || x.size != y.size || x.hash != y.hash) return false;
    }
    return true;
}

void appendFingerprintBytes(std::vector<unsigned char>& out, const MapFingerprint& fingerprint)
{
    // Nothing is bounded here, while readFingerprintBytes refuses more than FingerprintMostFiles
    // files or a longer name than FingerprintLongestName. One file with an 11-byte name takes 4 +
    // (4 + 11 + 4 + 8 + 8) = 39 bytes.
    putUint32(out, static_cast<std::uint32_t>(fingerprint.files.size()));
    for (const FileFingerprint& file : fingerprint.files) {
        putUint32(out, static_cast<std::uint32_t>(file.name.size()));
        out.insert(out.end(), file.name.begin(), file.name.end());
        putUint32(out, file.present ? FilePresent : FileMissing);
        putUint64(out, file.size);
        putUint64(out, file.hash);
    }
}

bool readFingerprintBytes(const unsigned char* bytes, std::size_t size, std::size_t* at, MapFingerprint& fingerprint)
{
    fingerprint.files.clear();
    std::uint32_t count = 0;
    // Checked before the resize, so a damaged count cannot ask for a huge allocation.
    if (!takeUint32(bytes, size, at, count) || count > FingerprintMostFiles) return false;
    fingerprint.files.resize(count);
    for (FileFingerprint& file : fingerprint.files) {
        // On failure *at may already have moved past the fields that were read, so the caller
        // cannot resume from it.
        if (!readFile(bytes, size, at, file)) return fingerprint.files.clear(), false;
    }
    return true;
}
