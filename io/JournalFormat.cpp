// The journal's header and records, written in one layout and read back with every bound checked before use.
#include "io/JournalFormat.h"

#include <cstring>

#include "io/ByteOrder.h"
#include "io/ContentHash.h"

namespace {

// The cast keeps all 32 bits, so 4294967295 goes through putInt32 as -1 and getUint32 turns it
// back.
void putUint32(std::vector<unsigned char>& out, std::uint32_t v)
{
    putInt32(out, static_cast<std::int32_t>(v));
}

std::uint32_t getUint32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(getInt32(p));
}

// The checksum of record index: its index, then its payload, so that a record moved or repeated does not pass.
std::uint64_t recordChecksum(std::uint64_t index, const unsigned char* payload, std::size_t size)
{
    // The index takes a fixed eight bytes, so the hash input has one clear boundary between index
    // and payload.
    unsigned char place[8];
    storeUint64(place, index);
    ContentHash hash;
    addContentBytes(hash, place, sizeof place);
    addContentBytes(hash, payload, size);
    return contentHashValue(hash);
}

// Reads the header from the front of bytes; the place after it, or 0 (problem set) when it is not whole.
std::size_t readHeader(JournalContents& contents, std::string& problem)
{
    const unsigned char* bytes = contents.bytes.data();
    std::size_t size = contents.bytes.size();
    // The 8 covers the format and the path length, which are read below without another check.
    if (size < JournalMagicBytes + 8 || std::memcmp(bytes, JournalMagic, JournalMagicBytes) != 0)
        return problem = "has no journal header", 0;
    std::size_t at = JournalMagicBytes;
    std::uint32_t format = getUint32(bytes + at);
    if (format != JournalFormat) return problem = "is of format " + std::to_string(format) + ", not 1", 0;
    std::uint32_t pathLength = getUint32(bytes + at + 4);
    at += 8;
    // Compared by subtraction, since at + pathLength could overflow where size_t is narrow; at is
    // within size by the first check.
    if (pathLength > JournalLongestPath || size - at < pathLength) return problem = "has a damaged header", 0;
    contents.mapFolder.assign(reinterpret_cast<const char*>(bytes + at), pathLength);
    at += pathLength;
    if (!readFingerprintBytes(bytes, size, &at, contents.fingerprint) || size - at < 8)
        return problem = "has a damaged header", 0;
    // The hash covers everything before it, from the magic on, the same span journalHeaderBytes
    // hashes before appending it.
    if (getUint64(bytes + at) != contentHashOf(bytes, at)) return problem = "has a damaged header", 0;
    return at + 8;
}

// The size of the whole record at offset at that is the index-th, or 0 when none starts there whole.
std::size_t wholeRecordAt(const JournalContents& contents, std::size_t at, std::uint64_t index)
{
    const unsigned char* bytes = contents.bytes.data();
    // Cannot wrap: parseJournal moves at only past a header or record found whole, so it is at
    // most the size.
    std::size_t left = contents.bytes.size() - at;
    if (left < JournalRecordHeadBytes) return 0;
    std::uint32_t length = getUint32(bytes + at);
    if (length > JournalMostRecordBytes || left - JournalRecordHeadBytes < length) return 0;
    const unsigned char* payload = bytes + at + JournalRecordHeadBytes;
    // The index is not stored in the record; it is the number of whole records found before it.
    if (getUint64(bytes + at + 4) != recordChecksum(index, payload, length)) return 0;
    // Even an empty payload gives a nonzero size, which leaves 0 free to mean that no record was
    // found.
    return JournalRecordHeadBytes + length;
}

} // namespace

// Works on contents.bytes, which the caller fills first. Records are kept as offsets into those
// bytes, not as copies, so the bytes must stay in place while the records are used.
JournalReading parseJournal(JournalContents& contents, std::string& problem)
{
    contents.records.clear();
    contents.mapFolder.clear();
    contents.fingerprint.files.clear();
    contents.wholeBytes = 0;
    std::size_t at = readHeader(contents, problem);
    // readHeader may have filled both fields before a later check, such as the hash, failed.
    if (at == 0) {
        contents.mapFolder.clear();
        contents.fingerprint.files.clear();
        return JournalReading::NotAJournal;
    }
    for (;;) {
        std::size_t record = wholeRecordAt(contents, at, contents.records.size());
        // The first bad record ends the reading even if good ones follow: its length cannot be
        // relied on to find the next start.
        if (record == 0) break;
        contents.records.push_back({at + JournalRecordHeadBytes, record - JournalRecordHeadBytes});
        at += record;
    }
    contents.wholeBytes = at;
    return at == contents.bytes.size() ? JournalReading::Whole : JournalReading::Torn;
}

// mapFolder must be no longer than JournalLongestPath, or readHeader will refuse the result.
std::vector<unsigned char> journalHeaderBytes(const std::string& mapFolder, const MapFingerprint& fingerprint)
{
    std::vector<unsigned char> bytes(JournalMagic, JournalMagic + JournalMagicBytes);
    putUint32(bytes, JournalFormat);
    putUint32(bytes, static_cast<std::uint32_t>(mapFolder.size()));
    bytes.insert(bytes.end(), mapFolder.begin(), mapFolder.end());
    appendFingerprintBytes(bytes, fingerprint);
    putUint64(bytes, contentHashOf(bytes.data(), bytes.size()));
    return bytes;
}

// index must be the number of records already in the journal, and size at most
// JournalMostRecordBytes, or parseJournal stops here. payload must not point into out, which the
// resize may move.
void appendJournalRecordBytes(std::vector<unsigned char>& out, std::uint64_t index, const void* payload,
                              std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(payload);
    std::size_t at = out.size();
    out.resize(at + JournalRecordHeadBytes + size);
    unsigned char* head = out.data() + at;
    storeInt32(head, static_cast<std::int32_t>(static_cast<std::uint32_t>(size)));
    storeUint64(head + 4, recordChecksum(index, bytes, size));
    // memcpy must not be given a null pointer even for zero bytes, and an empty payload may have
    // one.
    if (size > 0) std::memcpy(head + JournalRecordHeadBytes, bytes, size);
}

// Gives only a payload; appendJournalRecordBytes still has to frame it.
std::vector<unsigned char> journalSavedMarkBytes(const MapFingerprint& saved, std::uint64_t held)
{
    // Every byte starts as the mark; the tag then overwrites all but the first.
    std::vector<unsigned char> bytes(1 + JournalSavedTagBytes, JournalSavedMark);
    std::memcpy(bytes.data() + 1, JournalSavedTag, JournalSavedTagBytes);
    appendFingerprintBytes(bytes, saved);
    putUint64(bytes, held);
    return bytes;
}

// i must be a valid index into contents.records. saved and held may have changed even when the
// result is false.
bool readJournalSavedMark(const JournalContents& contents, std::size_t i, MapFingerprint& saved, std::uint64_t& held)
{
    const unsigned char* bytes = journalRecordBytes(contents, i);
    std::size_t size = contents.records[i].size;
    if (size < 1 + JournalSavedTagBytes || bytes[0] != JournalSavedMark) return false;
    if (std::memcmp(bytes + 1, JournalSavedTag, JournalSavedTagBytes) != 0) return false;
    std::size_t at = 1 + JournalSavedTagBytes;
    if (!readFingerprintBytes(bytes, size, &at, saved)) return false;
    // A mark that ends after its fingerprint counts as holding its own index: record 5 gives 5.
    held = i;
    if (at == size) return true;
    if (size - at != 8) return false;
    held = getUint64(bytes + at);
    // In record 5 a stored 5 passes and a 6 does not.
    return held <= i;
}
