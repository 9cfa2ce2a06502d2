// The header of each format that is read, checked for a size that is sane and that the file's bytes can hold.
#include "tiles/SheetCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "io/ReadableFile.h"
#include "tiles/BmpSheet.h"
#include "tiles/MapConfig.h"

namespace {

// How much of the file the checks look at: every header field they read lies in it.
constexpr std::size_t HeaderBytes = 65536;
// Deflate, as PNG uses it, gives at most this many bytes of pixels per byte of file.
constexpr std::uint64_t DeflateGain = 1032;

// What a format's header says: the size, and the fewest bytes of file its pixels need.
struct SheetHeader {
    long long width = 0;
    long long height = 0;
    std::uint64_t pixelBytes = 0;
    std::uint64_t gain = 1;         // 1 for stored pixels
    std::uint64_t headerBytes = 0;  // what comes before the pixels and holds none of them
    std::uint64_t usedBytes = 0;    // the bytes of the file a decoder reads: the rest is never looked at
};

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

std::string upperText(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// BMP: the headers our decoder reads, with the pixels from the offset the file header gives.
bool readBmp(const std::vector<unsigned char>& b, std::uint64_t fileSize, SheetHeader& header, std::string& problem)
{
    BmpLayout layout;
    if (!readBmpLayout(b.data(), b.size(), fileSize, layout, problem)) return false;
    header.width = layout.width;
    header.height = layout.height;
    header.pixelBytes = bmpPixelBytes(layout);
    header.headerBytes = layout.pixelOffset;
    header.usedBytes = layout.pixelOffset + header.pixelBytes;
    return true;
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

// The header among the file's first bytes judged against the size bound and the file's size; usedBytes is how
// much of the file a decoder reads.
bool checkSheetHeader(const std::string& path, const std::vector<unsigned char>& bytes, std::uint64_t fileSize,
                      std::uint64_t& usedBytes, std::string& problem)
{
    SheetFormat format = sheetFormatOf(path);
    std::string extension = lowerExtension(path);
    SheetHeader header;
    bool read = false;
    if (format == SheetFormat::Bmp) read = readBmp(bytes, fileSize, header, problem);
    else if (format == SheetFormat::Png) read = readPng(bytes, header, problem);
    // under valgrind, the library's loaders of these wrote past their buffers (TGA, LBM) or read memory never
    // written (PCX) on tiny crafted files
    else if (extension == "pcx" || extension == "tga" || extension == "lbm")
        problem = "is named ." + extension + "; " + upperText(extension) + " sheets are not read: give a BMP or PNG sheet";
    else problem = "is not named as a BMP or PNG file";
    if (!read) return false;
    std::string claimed = "claims " + sizeText(header.width, header.height) + " pixels";
    if (header.width < 1 || header.height < 1) return problem = claimed + ", no image at all", false;
    if (header.width > MaxSheetSide || header.height > MaxSheetSide)
        return problem = claimed + ", more than " + sizeText(MaxSheetSide, MaxSheetSide), false;
    std::uint64_t pixelFileBytes = fileSize > header.headerBytes ? fileSize - header.headerBytes : 0;
    if (header.pixelBytes > header.gain * pixelFileBytes)
        return problem = claimed + ", more than its " + std::to_string(fileSize) + " bytes can hold", false;
    usedBytes = header.usedBytes ? header.usedBytes : fileSize;
    if (usedBytes > MaxSheetFileBytes)
        return problem = "is " + std::to_string(usedBytes) + " bytes, more than any sheet of " +
                         sizeText(MaxSheetSide, MaxSheetSide) + " pixels needs", false;
    return true;
}

// Opens path and checks its header; the file stays open for the caller on success.
bool openCheckedSheet(const std::string& path, ReadableFile& file, std::vector<unsigned char>& header,
                      std::uint64_t& usedBytes, std::string& problem)
{
    FileOpening opening = openReadableFile(path, AnyFileSize, file, problem);
    if (opening == FileOpening::Missing) problem = "does not exist";
    if (opening != FileOpening::Opened) return false;
    header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, HeaderBytes)));
    header.resize(header.empty() ? 0 : std::fread(header.data(), 1, header.size(), file.file));
    if (checkSheetHeader(path, header, file.size, usedBytes, problem)) return true;
    closeReadableFile(file);
    return false;
}

} // namespace

SheetFormat sheetFormatOf(const std::string& path)
{
    std::string extension = lowerExtension(path);
    if (extension == "bmp") return SheetFormat::Bmp;
    if (extension == "png") return SheetFormat::Png;
    return SheetFormat::Unknown;
}

bool checkSheetFile(const std::string& path, std::string& problem)
{
    ReadableFile file;
    std::vector<unsigned char> header;
    std::uint64_t usedBytes = 0;
    if (!openCheckedSheet(path, file, header, usedBytes, problem)) return false;
    closeReadableFile(file);
    return true;
}

bool readSheetFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& problem)
{
    ReadableFile file;
    bytes.clear();
    std::uint64_t usedBytes = 0;
    if (!openCheckedSheet(path, file, bytes, usedBytes, problem)) {
        bytes.clear();
        return false;
    }
    // the header read holds at most 64 KiB, perhaps more than the decoder uses
    std::size_t held = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(usedBytes));
    bytes.resize(static_cast<std::size_t>(usedBytes));
    std::size_t got = held + (usedBytes > held ? std::fread(bytes.data() + held, 1, bytes.size() - held, file.file) : 0);
    closeReadableFile(file);
    if (got == bytes.size()) return true;
    bytes.clear();
    return problem = "could not be read whole", false;
}

