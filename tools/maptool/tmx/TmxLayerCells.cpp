// Reading the cells of one TMX tile layer, whatever encoding Tiled saved it in.
#include "tools/maptool/tmx/TmxReadParts.h"

#include <tinyxml2.h>
#include <zlib.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/ByteOrder.h"
#include "tiles/TileCode.h"
#include "tiles/TileSet.h"
#include "tools/maptool/tmx/Base64.h"
#include "tools/maptool/tmx/TmxAttributes.h"

using tinyxml2::XMLElement;

namespace {

// Tiled keeps the flip and rotation flags in the top four bits of a gid.
constexpr std::uint32_t GidFlagBits = 0xF0000000u;

// Any run of commas and white space counts as one separator, so line breaks, a trailing comma and
// empty fields pass: "1,,2," gives two gids. Null text gives none and still returns true; readGids
// compares the number of cells afterwards.
bool parseCsvGids(const char* text, std::vector<std::uint32_t>& gids)
{
    const char* p = text ? text : "";
    while (true) {
        while (std::isspace(static_cast<unsigned char>(*p)) || *p == ',') ++p;
        if (*p == '\0') return true;
        // strtoull alone would take a minus sign and wrap the value round, so a number has to
        // start with a digit: "-1" ends here.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        unsigned long long gid = std::strtoull(p, &end, 10);
        // A number too long for strtoull comes back as its largest value, so this one test refuses
        // it too.
        if (gid > 0xFFFFFFFFull) return false;
        gids.push_back(static_cast<std::uint32_t>(gid));
        p = end;
    }
}

// Inflates packed, a gzip stream when gzip is set and a zlib one otherwise, into exactly size bytes; false with a
// reason when the stream is damaged, holds another number of bytes, or has bytes after its end.
bool inflateExactly(const std::vector<unsigned char>& packed, bool gzip, std::size_t size,
                    std::vector<unsigned char>& raw, std::string& reason)
{
    const char* name = gzip ? "gzip" : "zlib";
    // one byte more than needed, so that a longer stream shows itself
    raw.assign(size + 1, 0);
    // The zeroed fields include the allocator pointers, which inflateInit2 reads; null ones select
    // zlib's own allocator.
    z_stream stream{};
    // a 32 KiB window; 16 more reads the gzip header instead of zlib's
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) return reason = "no memory to inflate the data", false;
    stream.next_in = const_cast<unsigned char*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = raw.data();
    stream.avail_out = static_cast<uInt>(raw.size());
    // All input and all room for output are there at once, so a single call with Z_FINISH does the
    // whole stream.
    int result = inflate(&stream, Z_FINISH);
    std::size_t produced = raw.size() - stream.avail_out;
    std::size_t left = stream.avail_in;
    inflateEnd(&stream);
    raw.resize(produced);
    // Tested before the result, because a stream that is merely too long fills the buffer and ends
    // in Z_BUF_ERROR. For 100 cells size is 400 and the buffer 401 bytes: a 500-byte stream stops
    // with 401 produced and is reported as too long, not as damaged.
    if (produced > size)
        return reason = std::string(name) + " data holds more than the " + std::to_string(size) + " bytes of the layer's cells", false;
    // Z_NEED_DICT is positive and has to be named. Z_BUF_ERROR is let through to the next test,
    // which can tell how many bytes came out before the input ended.
    bool damaged = result == Z_NEED_DICT || (result < 0 && result != Z_BUF_ERROR);
    if (damaged) return reason = std::string(name) + " data is damaged", false;
    if (result != Z_STREAM_END)
        return reason = std::string(name) + " data is damaged or cut short (" + std::to_string(produced) + " of " +
                        std::to_string(size) + " bytes)", false;
    if (produced != size)
        return reason = std::string(name) + " data holds " + std::to_string(produced) + " bytes where the layer's cells need " +
                        std::to_string(size), false;
    // inflate stops at the end of the first gzip member, so a second one joined to it is counted
    // here as well.
    if (left != 0) return reason = std::string(name) + " data has " + std::to_string(left) + " bytes after its end", false;
    return true;
}

// Plain and compressed data both end up in raw as four bytes per cell, and meet the same size
// check before any gid is taken from it.
bool parseBase64Gids(const XMLElement* data, std::size_t count, std::vector<std::uint32_t>& gids, std::string& reason)
{
    const char* compression = data->Attribute("compression");
    std::vector<unsigned char> bytes;
    if (!base64Decode(data->GetText() ? data->GetText() : "", bytes)) return reason = "base64 data is damaged", false;
    std::vector<unsigned char> raw;
    if (!compression) {
        raw.swap(bytes);
    } else if (std::strcmp(compression, "zlib") != 0 && std::strcmp(compression, "gzip") != 0) {
        return reason = shownText(compression) + " compression is not read here; save the map with zlib or CSV",
               false;
    } else if (!inflateExactly(bytes, std::strcmp(compression, "gzip") == 0, 4 * count, raw, reason)) {
        return false;
    }
    // Only uncompressed data can fail here, since inflateExactly has already held raw to this
    // size. The loop below relies on it to stay inside raw.
    if (raw.size() != 4 * count)
        return reason = "base64 data holds " + std::to_string(raw.size()) + " bytes where the layer's cells need " +
                        std::to_string(4 * count), false;
    for (std::size_t i = 0; i < count; ++i) gids.push_back(static_cast<std::uint32_t>(getInt32(raw.data() + 4 * i)));
    return true;
}

bool parseXmlTileGids(const XMLElement* data, std::vector<std::uint32_t>& gids, std::string& reason)
{
    for (const XMLElement* tile = data->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
        long long gid;
        // The bounds keep the cast to 32 bits below from losing anything, flag bits included.
        if (!readWholeAttribute(tile, "gid", 0, 0xFFFFFFFFLL, 0, gid, reason)) return false;
        gids.push_back(static_cast<std::uint32_t>(gid));
    }
    return true;
}

// On true, gids holds exactly count entries with their flag bits still set. Base64 returns
// directly because it checks its own size; CSV and tile elements share the check at the end.
bool readGids(const XMLElement* layer, std::size_t count, std::vector<std::uint32_t>& gids, std::string& reason)
{
    const XMLElement* data = layer->FirstChildElement("data");
    if (!data) return reason = "no <data>", false;
    // Without this test, chunked CSV would be reported as holding 0 cells, as its text lies inside
    // the chunks.
    if (data->FirstChildElement("chunk")) return reason = "data in chunks (an infinite map)", false;
    const char* encoding = data->Attribute("encoding");
    bool parsed = true;
    if (!encoding) {
        if (!parseXmlTileGids(data, gids, reason)) return false;
    } else if (std::strcmp(encoding, "csv") == 0) parsed = parseCsvGids(data->GetText(), gids);
    else if (std::strcmp(encoding, "base64") == 0) return parseBase64Gids(data, count, gids, reason);
    else return reason = "encoding " + shownText(encoding) + " is unknown", false;
    if (!parsed) return reason = "CSV data holds something other than numbers", false;
    if (gids.size() != count) return reason = "data holds " + std::to_string(gids.size()) + " cells, not " +
                                              std::to_string(count), false;
    return true;
}

// The code of gid (flags already cleared); false when it lies in no tileset or past a tile set's 256 tiles.
bool codeOfGid(std::uint32_t gid, const std::vector<std::int64_t>& firstGids, int& code, std::string& reason)
{
    int set = -1;
    for (std::size_t k = 0; k < firstGids.size(); ++k) {
        // Takes the highest first gid not above gid, so the list need not be sorted; of equal ones
        // the later wins. With first gids 1 and 257, gid 256 is tile 255 of set 0 and gid 300 is
        // tile 43 of set 1.
        if (firstGids[k] <= gid && (set < 0 || firstGids[k] >= firstGids[set])) set = static_cast<int>(k);
    }
    if (set < 0) return reason = "gid " + std::to_string(gid) + " is in no tileset", false;
    std::int64_t index = gid - firstGids[set];
    if (index >= MaxTilesPerSet)
        return reason = "gid " + std::to_string(gid) + " is tile " + std::to_string(index) + " of tileset " +
                        std::to_string(set) + "; a tile set holds at most 256 tiles", false;
    code = tileCode(set, static_cast<int>(index));
    return true;
}

} // namespace

// map must already have its width and height. Cells are written as they are converted, so when a
// gid is refused, the cells before it have already been changed in map.
bool readLayerCells(const XMLElement* layer, TileMap& map, int index, const std::vector<std::int64_t>& firstGids,
                    std::vector<std::string>& warnings, std::string& reason)
{
    std::string name = std::string("layer ") + TileLayerNames[index] + ": ";
    long long width, height;
    if (!readWholeAttribute(layer, "width", INT_MIN, INT_MAX, map.width, width, reason) ||
        !readWholeAttribute(layer, "height", INT_MIN, INT_MAX, map.height, height, reason))
        return reason = name + reason, false;
    if (width != map.width || height != map.height) return reason = name + "its size differs from the map's", false;
    // The cast comes first so that the product is computed in size_t rather than int.
    std::size_t count = static_cast<std::size_t>(map.width) * map.height;
    std::vector<std::uint32_t> gids;
    gids.reserve(count);
    if (!readGids(layer, count, gids, reason)) return reason = name + reason, false;
    std::size_t flipped = 0, tileZero = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The flags go before the tileset lookup, or a flipped cell would look like a huge gid:
        // 0x80000005 becomes 5 and is counted as flipped.
        std::uint32_t gid = gids[i] & ~GidFlagBits;
        flipped += (gids[i] & GidFlagBits) ? 1 : 0;
        int code = 0;
        // gid 0 is an empty cell and belongs to no tileset, so it skips the lookup and keeps code
        // 0.
        if (gid != 0 && !codeOfGid(gid, firstGids, code, reason)) return reason = name + reason, false;
        tileZero += gid != 0 && code == 0 ? 1 : 0;
        // TMX lists cells row by row: in a map 10 wide, cell 23 is column 3 of row 2.
        // tileCellIndex then gives its place in the map's own order.
        map.layers[index][tileCellIndex(map, static_cast<int>(i % map.width), static_cast<int>(i / map.width))] =
            static_cast<std::int16_t>(code);
    }
    if (flipped) warnings.push_back(name + std::to_string(flipped) + " flipped or rotated cells read unflipped");
    if (tileZero)
        warnings.push_back(name + std::to_string(tileZero) + " cells of the first tileset's tile 0, which the "
                                                             "editor cannot hold (code 0 is empty), read as empty");
    return true;
}
