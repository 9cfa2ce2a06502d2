// The sheet check before the library's loader: every format's header, its size bound and what the file can hold.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "tiles/SheetCheck.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the lowest bytes of value, least significant first unless big is set: 40 in four bytes
// gives 28 00 00 00, or 00 00 00 28 with big. Anything above the requested width is dropped, which
// is how a negative height cast to 64 bits ends up as the right 32-bit two's complement field.
void put(Bytes& out, std::uint64_t value, int bytes, bool big = false)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * (big ? bytes - 1 - i : i))));
}

// A 24-bit BMP header claiming width x height (negative: top-down), followed by pixelBytes bytes.
Bytes bmp(long long width, long long height, std::size_t pixelBytes, std::uint32_t infoSize = 40, int bits = 24)
{
    // The fields are the file size, a reserved zero, the offset of the pixels and the length of
    // the info header. The pixel offset lands at byte 10 and the info header starts at byte 14,
    // positions that the withField cases rely on.
    Bytes b = {'B', 'M'};
    put(b, 14 + infoSize + pixelBytes, 4), put(b, 0, 4), put(b, 14 + infoSize, 4), put(b, infoSize, 4);
    // The 12-byte OS/2 header stores its sizes in two bytes each and is complete after the bit
    // count. The longer headers use four bytes and are then filled up with zeros, so the
    // compression field at byte 30 says uncompressed unless a case overwrites it.
    if (infoSize == 12) {
        put(b, static_cast<std::uint64_t>(width), 2), put(b, static_cast<std::uint64_t>(height), 2), put(b, 1, 2), put(b, bits, 2);
    } else {
        put(b, static_cast<std::uint64_t>(width), 4), put(b, static_cast<std::uint64_t>(height), 4), put(b, 1, 2), put(b, bits, 2);
        b.resize(14 + infoSize, 0);
    }
    // The pixels are filled with 0x40 rather than 0 so that bytes read from the wrong place can be
    // recognised: the case of unknown masks expects 40404040 for the two masks that it does not
    // set.
    b.resize(b.size() + pixelBytes, 0x40);
    return b;
}

// bytes with the 32-bit field at offset set to value.
Bytes withField(Bytes bytes, std::size_t offset, std::uint32_t value)
{
    // Overwrites four bytes in place, lowest first, without growing the vector, so offset + 4 must
    // not go past its end. The argument is a copy, which lets calls be nested to change two
    // fields.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

Bytes pcx(int width, int height, std::size_t dataBytes)
{
    Bytes b = {0x0A, 5, 1, 8};
    // PCX stores the corners of the image, both inclusive, so a width of 256 is written as 255
    // after a left edge of 0.
    put(b, 0, 2), put(b, 0, 2), put(b, static_cast<std::uint64_t>(width - 1), 2), put(b, static_cast<std::uint64_t>(height - 1), 2);
    // Padding to byte 65 puts the plane count where the format expects it. The second resize
    // completes the 128-byte header and adds the data in one step.
    b.resize(65, 0);
    b.push_back(3);  // planes
    put(b, static_cast<std::uint64_t>(width), 2);
    b.resize(128 + dataBytes, 0);
    return b;
}

Bytes tga(int width, int height, int type, std::size_t dataBytes)
{
    // The twelve bytes reach up to the sizes, with the image type at byte 2. The bit depth and a
    // descriptor byte then complete the 18-byte header.
    Bytes b = {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put(b, static_cast<std::uint64_t>(width), 2), put(b, static_cast<std::uint64_t>(height), 2);
    b.push_back(24), b.push_back(0);
    b.resize(18 + dataBytes, 0);
    return b;
}

Bytes lbm(int width, int height, bool packed, std::size_t bodyBytes)
{
    Bytes b = {'F', 'O', 'R', 'M'};
    // The FORM length leaves out its own eight bytes: 4 for ILBM, 8 + 20 for the BMHD chunk and 8
    // more for the BODY header come before the body. IFF numbers are big-endian, hence the flag on
    // each multi-byte field.
    put(b, 4 + 8 + 20 + 8 + bodyBytes, 4, true);
    b.insert(b.end(), {'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D'});
    put(b, 20, 4, true);
    put(b, static_cast<std::uint64_t>(width), 2, true), put(b, static_cast<std::uint64_t>(height), 2, true);
    // Position, planes, masking, compression and a pad byte take eight bytes after the four of the
    // size. The eight zeros added next bring the chunk to the 20 bytes declared above.
    put(b, 0, 4), b.push_back(8), b.push_back(0), b.push_back(packed ? 1 : 0), b.push_back(0);
    b.resize(b.size() + 8, 0);
    b.insert(b.end(), {'B', 'O', 'D', 'Y'});
    put(b, bodyBytes, 4, true);
    b.resize(b.size() + bodyBytes, 0);
    return b;
}

Bytes png(std::uint32_t width, std::uint32_t height, std::size_t dataBytes)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put(b, 13, 4, true);
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    put(b, width, 4, true), put(b, height, 4, true);
    // Five bytes finish the IHDR data and four stand in for its CRC, so the file is 33 bytes long
    // before any data. The CRC is left at 0, which means that the passing PNG case depends on the
    // check not verifying it.
    b.resize(b.size() + 5 + 4 + dataBytes, 0);
    return b;
}

// One sheet file and the verdict on it. The extension of fileName decides which format's rules
// apply, and problem is compared exactly. name also becomes part of the test's name, so it must
// stay unique after every character other than a letter or digit has turned into an underscore.
struct SheetCase {
    const char* name;
    const char* fileName;
    Bytes bytes;
    const char* problem;  // "" when the sheet passes
};

// The sizes sit right at the limits. A 24-bit row of 17 pixels takes 51 bytes and is padded to 52,
// while one of 16 takes 48, so 15 rows after a 54-byte header make the 774 bytes reported. Moving
// the pixels to byte 100 of an 862-byte file leaves 762 of the 768 needed. A claim beyond 16384 is
// reported as such even when the file is too short as well. PCX, TGA and LBM files get one answer
// whether well formed or not, since their name alone decides.
const SheetCase SheetCases[] = {
    {"BMP 256 square", "s.bmp", bmp(256, 256, 256 * 256 * 3), ""},
    {"BMP of odd size with padded rows", "s.bmp", bmp(17, 3, 52 * 3), ""},
    {"OS/2 BMP", "s.bmp", bmp(16, 16, 16 * 48, 12), ""},
    {"BMP upper case extension", "s.BMP", bmp(16, 16, 16 * 48), ""},
    {"BMP claiming 65536 square", "s.bmp", bmp(65536, 65536, 48), "claims 65536 x 65536 pixels, more than 16384 x 16384"},
    {"BMP claiming more than it holds", "s.bmp", bmp(1024, 1024, 3000), "claims 1024 x 1024 pixels, more than its 3054 bytes can hold"},
    {"BMP one row short", "s.bmp", bmp(16, 16, 15 * 48), "claims 16 x 16 pixels, more than its 774 bytes can hold"},
    {"BMP of no width", "s.bmp", bmp(0, 16, 0), "claims 0 x 16 pixels, no image at all"},
    {"BMP top-down", "s.bmp", bmp(16, -16, 16 * 48), "is a top-down BMP, which the loader does not read"},
    {"BMP version 5 header", "s.bmp", bmp(16, 16, 16 * 48, 124), "has a BMP header of 124 bytes, which is not read"},
    {"BMP of 7 bits", "s.bmp", bmp(16, 16, 16 * 48, 40, 7), "has 7 bits per pixel, which BMP does not know"},
    {"BMP named file that is not one", "s.bmp", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "is not a BMP file"},
    {"BMP run-length coded at 8 bits", "s.bmp", withField(bmp(16, 16, 1024, 40, 8), 30, 1), "is a run-length coded BMP, which is not read"},
    {"BMP run-length coded at 4 bits", "s.bmp", withField(bmp(16, 16, 1024, 40, 4), 30, 2), "is a run-length coded BMP, which is not read"},
    {"BMP of JPEG rows", "s.bmp", withField(bmp(16, 16, 16 * 48), 30, 4), "has 24-bit rows of compression 4, which is not read"},
    {"BMP masked at 24 bits", "s.bmp", withField(bmp(16, 16, 16 * 48 + 12), 30, 3), "has 24-bit rows of compression 3, which is not read"},
    {"BMP of unknown masks", "s.bmp", withField(withField(bmp(16, 16, 16 * 32 + 12, 40, 16), 30, 3), 54, 0xF00),
     "has 16-bit colour masks F00, 40404040, 40404040, which are not read"},
    {"BMP pixels past its end", "s.bmp", withField(bmp(16, 16, 16 * 48), 10, 0x7FFFFFF0),
     "puts its pixels at byte 2147483632, past its end at byte 822"},
    {"BMP pixels inside its header", "s.bmp", withField(bmp(16, 16, 16 * 48), 10, 40), "puts its pixels at byte 40, inside its headers"},
    {"BMP pixels past their end", "s.bmp", withField(bmp(16, 16, 16 * 48 + 40), 10, 100),
     "claims 16 x 16 pixels, more than its 862 bytes can hold"},
    {"BMP of 8 bits without colours", "s.bmp", bmp(16, 16, 256, 40, 8), "has 8 bits per pixel but no colour table"},
    {"PCX 256 square", "s.pcx", pcx(256, 256, 6000), "is named .pcx; PCX sheets are not read: give a BMP or PNG sheet"},
    {"PCX claiming 20000 wide", "s.pcx", pcx(20000, 16, 100), "is named .pcx; PCX sheets are not read: give a BMP or PNG sheet"},
    {"PCX claiming more than it holds", "s.pcx", pcx(4096, 4096, 100), "is named .pcx; PCX sheets are not read: give a BMP or PNG sheet"},
    {"TGA stored", "s.tga", tga(16, 16, 2, 768), "is named .tga; TGA sheets are not read: give a BMP or PNG sheet"},
    {"TGA run-length coded", "s.tga", tga(256, 256, 10, 1600), "is named .tga; TGA sheets are not read: give a BMP or PNG sheet"},
    {"TGA claiming 65535 square", "s.tga", tga(65535, 65535, 10, 100), "is named .tga; TGA sheets are not read: give a BMP or PNG sheet"},
    {"TGA stored but short", "s.tga", tga(16, 16, 2, 767), "is named .tga; TGA sheets are not read: give a BMP or PNG sheet"},
    {"TGA of an unknown type", "s.tga", tga(16, 16, 32, 768), "is named .tga; TGA sheets are not read: give a BMP or PNG sheet"},
    {"LBM packed", "s.lbm", lbm(256, 256, true, 1200), "is named .lbm; LBM sheets are not read: give a BMP or PNG sheet"},
    {"LBM claiming 40000 wide", "s.lbm", lbm(40000, 16, true, 100), "is named .lbm; LBM sheets are not read: give a BMP or PNG sheet"},
    {"LBM without a bitmap header", "s.lbm", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'},
     "is named .lbm; LBM sheets are not read: give a BMP or PNG sheet"},
    {"PNG 256 square", "s.png", png(256, 256, 200), ""},
    {"PNG claiming 100000 square", "s.png", png(100000, 100000, 200), "claims 100000 x 100000 pixels, more than 16384 x 16384"},
    {"PNG claiming more than deflate can give", "s.png", png(16384, 16384, 0),
     "claims 16384 x 16384 pixels, more than its 33 bytes can hold"},
    {"unknown format", "s.gif", Bytes{'G', 'I', 'F'}, "is not named as a BMP or PNG file"},
};

class SheetFiles : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetFiles, PassOrAreRefusedWithTheirReason)
{
    const SheetCase& c = GetParam();
    TempDir root("sheetcheck-");
    // A folder that could not be made has an empty path, and going on would write the sheet
    // somewhere else.
    ASSERT_FALSE(root.path().empty());
    std::string path = root.folder() + c.fileName;
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before checkSheetFile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                 static_cast<std::streamsize>(c.bytes.size()));
    std::string problem;
    // An empty expected problem stands for a sheet that passes, so the same field gives both the
    // verdict and, on refusal, the text.
    EXPECT_EQ(checkSheetFile(path, problem), *c.problem == '\0') << problem;
    if (*c.problem) {
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetFiles, testing::ValuesIn(SheetCases), [](const testing::TestParamInfo<SheetCase>& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in a parameter's name, so "BMP 256
    // square" becomes BMP_256_square. The cast is needed because isalnum is undefined for negative
    // char values.
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(SheetFilesThatAreNoFiles, AreRefusedWithoutWaiting)
{
    TempDir root("sheetcheck-");
    ASSERT_FALSE(root.path().empty());
    std::string problem;
    EXPECT_FALSE(checkSheetFile(root.folder() + "absent.bmp", problem));
    EXPECT_EQ(problem, "does not exist");
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // The check has to learn the file's type before it opens it; otherwise this test would hang
    // instead of failing.
    ASSERT_EQ(mkfifo((root.folder() + "fifo.bmp").c_str(), 0600), 0);
    EXPECT_FALSE(checkSheetFile(root.folder() + "fifo.bmp", problem));
    EXPECT_EQ(problem, "is a FIFO, not a regular file");
    // The folder carries a .bmp name so that the extension cannot be the reason for the refusal.
    std::filesystem::create_directory(root.folder() + "folder.bmp");
    EXPECT_FALSE(checkSheetFile(root.folder() + "folder.bmp", problem));
    EXPECT_EQ(problem, "is a folder, not a file");
}

// A PNG is read whole: one of 2 GiB (sparse here) is refused before a byte of its body is read.
TEST(SheetFilesLargerThanAnySheet, AreRefusedBeforeTheyAreRead)
{
    TempDir root("sheetcheck-");
    ASSERT_FALSE(root.path().empty());
    std::string path = root.folder() + "huge.png";
    // The header is the one that passes in the table above, so the length of the file is the only
    // thing left to object to.
    Bytes bytes = png(256, 256, 200);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // truncate lengthens the file to 2147483648 bytes without writing them. The ll suffix matters,
    // since 1 << 31 does not fit in an int.
    ASSERT_EQ(truncate(path.c_str(), 1ll << 31), 0);
    std::string problem;
    EXPECT_FALSE(checkSheetFile(path, problem));
    EXPECT_EQ(problem, "is 2147483648 bytes, more than any sheet of 16384 x 16384 pixels needs");
    std::vector<unsigned char> read;
    // The reader must apply the same limit as the check and leave the output vector empty, so a
    // caller never gets part of a file.
    EXPECT_FALSE(readSheetFile(path, read, problem));
    EXPECT_TRUE(read.empty());
}

// A BMP the library itself writes, the check lets through; its PCX and TGA files are refused by their name,
// since the library's loaders of those formats are not used.
TEST(SheetFilesOfTheLibrary, PassTheCheckAsBmpOnly)
{
    TempDir root("sheetcheck-");
    ASSERT_FALSE(root.path().empty());
    // A memory bitmap of a stated depth needs no graphics mode. Its pixels start out undefined, so
    // it is cleared to one colour before it is saved.
    BITMAP* sheet = create_bitmap_ex(32, 100, 40);
    clear_to_color(sheet, makecol32(10, 20, 30));
    for (const char* name : {"sheet.bmp", "sheet.pcx", "sheet.tga"}) {
        std::string path = root.folder() + name;
        // save_bitmap picks the format from the extension, so the one bitmap gives three different
        // files. A failed save ends the test, as the check would otherwise report on a file that
        // was never written.
        ASSERT_EQ(save_bitmap(path.c_str(), sheet, nullptr), 0) << name;
        std::string problem;
        // The conversion to std::string makes this compare characters; comparing name with the
        // literal directly would compare pointers.
        EXPECT_EQ(checkSheetFile(path, problem), std::string(name) == "sheet.bmp") << name << ": " << problem;
    }
    destroy_bitmap(sheet);
}

} // namespace
