// The header of each format the loader reads, checked for a size that is sane and that the file's bytes can hold.
#include "tiles/SheetCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "io/ReadableFile.h"

namespace {

// How much of the file the checks look at: every header field they read lies in it.
constexpr std::size_t HeaderBytes = 65536;
// Run-length coding gives at most this many bytes of pixels per byte of file (PCX: 63 from 2, TGA: 128 pixels
// from 1 + one pixel, LBM: 128 from 2); deflate, as PNG uses it, at most 1032.
constexpr std::uint64_t RunLengthGain = 128;
constexpr std::uint64_t DeflateGain = 1032;

// What a format's header says: the size, and the fewest bytes of file its pixels need.
struct SheetHeader {
    long long width = 0;
    long long height = 0;
    std::uint64_t pixelBytes = 0;
    std::uint64_t gain = 1;         // 1 for stored pixels
    std::uint64_t headerBytes = 0;  // what comes before the pixels and holds none of them
};

std::uint32_t little16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t little32(const std::vector<unsigned char>& b, std::size_t at)
{
    return little16(b, at) | little16(b, at + 2) << 16;
}
std::uint32_t big16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
std::uint32_t big32(const std::vector<unsigned char>& b, std::size_t at) { return big16(b, at) << 16 | big16(b, at + 2); }

std::string lowerExtension(const std::string& path)
{
    std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// BMP: a 14-byte file header, then the 12-byte OS/2 or the 40-byte Windows header, the two the loader reads.
bool readBmp(const std::vector<unsigned char>& b, SheetHeader& header, std::string& problem)
{
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return problem = "is not a BMP file", false;
    std::uint32_t infoSize = little32(b, 14);
    long long bits = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        header.width = little16(b, 18);
        header.height = little16(b, 20);
        bits = little16(b, 24);
    } else if (infoSize == 40 && b.size() >= 54) {
        header.width = static_cast<std::int32_t>(little32(b, 18));
        header.height = static_cast<std::int32_t>(little32(b, 22));
        bits = little16(b, 28);
        compression = little32(b, 30);
    } else {
        return problem = "has a BMP header of " + std::to_string(infoSize) + " bytes, which is not read", false;
    }
    header.headerBytes = 14 + infoSize;
    if (header.height < 0) return problem = "is a top-down BMP, which the loader does not read", false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return problem = "has " + std::to_string(bits) + " bits per pixel, which BMP does not know", false;
    // run-length coded rows may skip pixels, so only the side bound applies to them
    if (compression == 1 || compression == 2) return true;
    std::uint64_t stride = (static_cast<std::uint64_t>(header.width > 0 ? header.width : 0) * bits + 31) / 32 * 4;
    header.pixelBytes = stride * static_cast<std::uint64_t>(header.height > 0 ? header.height : 0);
    return true;
}

// PCX: a 128-byte header with the corners of the image; rows are run-length coded.
bool readPcx(const std::vector<unsigned char>& b, SheetHeader& header, std::string& problem)
{
    if (b.size() < 128 || b[0] != 0x0A) return problem = "is not a PCX file", false;
    header.width = static_cast<long long>(little16(b, 8)) - little16(b, 4) + 1;
    header.height = static_cast<long long>(little16(b, 10)) - little16(b, 6) + 1;
    std::uint64_t lineBytes = static_cast<std::uint64_t>(b[65]) * little16(b, 66);
    header.pixelBytes = lineBytes * static_cast<std::uint64_t>(header.height > 0 ? header.height : 0);
    header.gain = RunLengthGain;
    header.headerBytes = 128;
    return true;
}

// TGA: an 18-byte header; image types 9 to 11 are run-length coded.
bool readTga(const std::vector<unsigned char>& b, SheetHeader& header, std::string& problem)
{
    if (b.size() < 18) return problem = "is too short for a TGA header", false;
    std::uint32_t type = b[2];
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return problem = "is not a TGA image of a type that is read", false;
    header.width = little16(b, 12);
    header.height = little16(b, 14);
    std::uint64_t pixelSize = (b[16] + 7u) / 8;
    header.pixelBytes = pixelSize * static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    header.gain = type >= 9 ? RunLengthGain : 1;
    header.headerBytes = 18 + static_cast<std::uint64_t>(b[0]);
    return true;
}

// LBM: an IFF "FORM" whose "BMHD" chunk gives the size; its rows may be run-length coded.
bool readLbm(const std::vector<unsigned char>& b, SheetHeader& header, std::string& problem)
{
    if (b.size() < 12 || b[0] != 'F' || b[1] != 'O' || b[2] != 'R' || b[3] != 'M')
        return problem = "is not an LBM (IFF) file", false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint64_t length = big32(b, at + 4);
        if (b[at] == 'B' && b[at + 1] == 'M' && b[at + 2] == 'H' && b[at + 3] == 'D') {
            if (length < 20 || at + 8 + 20 > b.size()) break;
            header.width = big16(b, at + 8);
            header.height = big16(b, at + 10);
            std::uint64_t planes = b[at + 16];
            std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.width) + 15) / 16 * 2;
            header.pixelBytes = rowBytes * planes * static_cast<std::uint64_t>(header.height);
            header.gain = b[at + 18] != 0 ? RunLengthGain : 1;
            return true;
        }
        at += 8 + length + (length & 1);
    }
    return problem = "has no LBM bitmap header where it can be checked", false;
}

// PNG: the signature, then the IHDR chunk; the rows are deflated.
bool readPng(const std::vector<unsigned char>& b, SheetHeader& header, std::string& problem)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool png = b.size() >= 24;
    for (int i = 0; png && i < 8; ++i) png = b[i] == signature[i];
    if (!png || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return problem = "is not a PNG file", false;
    header.width = big32(b, 16);
    header.height = big32(b, 20);
    // one bit a pixel and a filter byte a row: the fewest bytes any PNG's rows take
    std::uint64_t rowBytes = 1 + (static_cast<std::uint64_t>(header.width) + 7) / 8;
    header.pixelBytes = rowBytes * static_cast<std::uint64_t>(header.height);
    header.gain = DeflateGain;
    return true;
}

std::string sizeText(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

bool checkSheetFile(const std::string& path, std::string& problem)
{
    ReadableFile file;
    FileOpening opening = openReadableFile(path, AnyFileSize, file, problem);
    if (opening == FileOpening::Missing) problem = "does not exist";
    if (opening != FileOpening::Opened) return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, HeaderBytes)));
    bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.file));
    std::uint64_t fileSize = file.size;
    closeReadableFile(file);
    std::string extension = lowerExtension(path);
    SheetHeader header;
    bool read = false;
    if (extension == "bmp") read = readBmp(bytes, header, problem);
    else if (extension == "pcx") read = readPcx(bytes, header, problem);
    else if (extension == "tga") read = readTga(bytes, header, problem);
    else if (extension == "lbm") read = readLbm(bytes, header, problem);
    else if (extension == "png") read = readPng(bytes, header, problem);
    else problem = "is not named as a BMP, PCX, TGA, LBM or PNG file";
    if (!read) return false;
    std::string claimed = "claims " + sizeText(header.width, header.height) + " pixels";
    if (header.width < 1 || header.height < 1) return problem = claimed + ", no image at all", false;
    if (header.width > MaxSheetSide || header.height > MaxSheetSide)
        return problem = claimed + ", more than " + sizeText(MaxSheetSide, MaxSheetSide), false;
    std::uint64_t pixelFileBytes = fileSize > header.headerBytes ? fileSize - header.headerBytes : 0;
    if (header.pixelBytes > header.gain * pixelFileBytes)
        return problem = claimed + ", more than its " + std::to_string(fileSize) + " bytes can hold", false;
    return true;
}
