// Reading the map's name and size from Map.cfg text, refusing sizes no map can have, and writing the text back.
#include <allegro.h>
#include <gtest/gtest.h>
#include <string>

#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"

namespace {

// The expected value is the number of halvings until 1 is reached, so any size between two powers
// of two takes the lower one's answer. Zero and negative numbers need no halving and give 0, which
// is also the answer for 1.
TEST(FloorLog2, CountsHalvingsWhileAboveOne)
{
    // 100 halves to 50, 25, 12, 6, 3 and 1, which is six steps, while 128 takes seven. 2147483647
    // is one short of 2 to the 31st and therefore gives 30, the same as 1 << 30.
    const struct {
        int n;
        int expected;
    } cases[] = {
        {128, 7}, {100, 6}, {1, 0}, {0, 0}, {-1, 0}, {-128, 0}, {2, 1}, {3, 1}, {4, 2},
        {4096, 12}, {1 << 30, 30}, {2147483647, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(floorLog2(c.n), c.expected) << "n = " << c.n;
}

// Makes text the current configuration and reads it; a refusal as the loaders word it.
bool readConfigText(const std::string& text, MapConfig& config, std::string& reason)
{
    // The text must be installed first, because readMapConfig takes no text of its own and reads
    // whatever configuration is current. It stays current after this helper returns; the tests
    // that need the caller's configuration kept go through parseMapConfig instead.
    set_config_data(text.data(), static_cast<int>(text.size()));
    MapConfigProblem problem;
    bool read = readMapConfig(config, problem);
    // reason is written only on a refusal, so after an accepted read it still holds what the
    // caller put there.
    if (!read) reason = mapConfigReason(problem);
    return read;
}

// The bytes of text, for the functions that take a Map.cfg's bytes.
const unsigned char* bytesOf(const std::string& text)
{
    // The pointer borrows the string's own buffer, so text must outlive its use and stay unchanged
    // meanwhile. No length travels with it: each caller passes size() beside it.
    return reinterpret_cast<const unsigned char*>(text.data());
}

// One text the reader must accept, with the values expected afterwards. A key the text does not
// give is expected at its default, so mapName, width and height are always filled in.
struct AcceptedCase {
    const char* name;
    const char* text;
    const char* mapName;
    int width, height;
};

TEST(MapConfig, MissingKeysTakeTheirDefaults)
{
    // The defaults are the name Map and 128 by 128. A height of 5 or 7 passes because only the
    // width has to be a power of two. The two largest cases both hold 16777216 cells, 4096 x 4096
    // and 1 x 16777216, which shows that the limit is on the product and not on either side.
    const AcceptedCase cases[] = {
        {"no keys at all", "", "Map", 128, 128},
        {"only a name", "Name = Harbour\n", "Harbour", 128, 128},
        {"64 by 32", "Name = Small\nWidth = 64\nHeight = 32\n", "Small", 64, 32},
        {"only the height", "Height = 5\n", "Map", 128, 5},
        {"empty value is missing", "Width =\nHeight = 7\n", "Map", 128, 7},
        {"keys in another section are not read", "[other]\nWidth = 4\n", "Map", 128, 128},
        {"hex as the library reads it", "Width = 0x40\n", "Map", 64, 128},
        {"one by one", "Width = 1\nHeight = 1\n", "Map", 1, 1},
        {"largest square", "Width = 4096\nHeight = 4096\n", "Map", 4096, 4096},
        {"largest column", "Width = 1\nHeight = 16777216\n", "Map", 1, 16777216},
        {"surrounding blanks", "Width =   32   \n", "Map", 32, 128},
    };
    for (const AcceptedCase& c : cases) {
        MapConfig config;
        std::string reason;
        // The assertion ends the test at the first refusal, since the comparisons below mean
        // nothing unless config was read.
        ASSERT_TRUE(readConfigText(c.text, config, reason)) << c.name << ": " << reason;
        EXPECT_EQ(config.name, c.mapName) << c.name;
        EXPECT_EQ(config.width, c.width) << c.name;
        EXPECT_EQ(config.height, c.height) << c.name;
    }
}

// One text the reader must refuse. reason is the whole line shown to the user, prefix included,
// and is compared exactly, so a change of wording has to be made here too.
struct RefusedCase {
    const char* name;
    const char* text;
    const char* reason;
};

TEST(MapConfig, RefusesSizesNoMapCanHaveWithTheKeyNamed)
{
    // The large sizes are picked to slip past 32-bit arithmetic. 4294967296 is 2 to the 32nd and
    // becomes 0 when cut to an int; 65536 x 65536 and 1073741824 x 4 are the same number as a
    // product, so a check multiplying in int would see 0 cells and accept them. 8192 x 4096 is
    // 33554432, twice the limit, without any wrap. Where only the height is given, the message
    // still names the default width of 128 that it was multiplied by.
    const RefusedCase cases[] = {
        {"width not a power of two", "Width = 100\n", "Map.cfg: Width 100 is not a power of two"},
        {"width 3", "Width = 3\n", "Map.cfg: Width 3 is not a power of two"},
        {"width zero", "Width = 0\n", "Map.cfg: Width 0 is less than 1"},
        {"width negative", "Width = -4\n", "Map.cfg: Width -4 is less than 1"},
        {"height zero", "Height = 0\n", "Map.cfg: Height 0 is less than 1"},
        {"height negative", "Height = -1\n", "Map.cfg: Height -1 is less than 1"},
        {"width not a number", "Width = abc\n", "Map.cfg: Width \"abc\" is not a whole number"},
        {"height with trailing text", "Height = 12abc\n", "Map.cfg: Height \"12abc\" is not a whole number"},
        {"width past int, which get_config_int cuts to 0", "Width = 4294967296\n",
         "Map.cfg: Width 4294967296 is out of range"},
        {"one cell too many", "Width = 1\nHeight = 16777217\n",
         "Map.cfg: Width 1 x Height 16777217 is more than 16777216 cells"},
        {"8192 by 4096", "Width = 8192\nHeight = 4096\n",
         "Map.cfg: Width 8192 x Height 4096 is more than 16777216 cells"},
        {"product wraps to 0 in int", "Width = 65536\nHeight = 65536\n",
         "Map.cfg: Width 65536 x Height 65536 is more than 16777216 cells"},
        {"product wraps to 0 with the default height", "Width = 1073741824\nHeight = 4\n",
         "Map.cfg: Width 1073741824 x Height 4 is more than 16777216 cells"},
        {"default width with a huge height", "Height = 2147483647\n",
         "Map.cfg: Width 128 x Height 2147483647 is more than 16777216 cells"},
    };
    // These are expectations rather than assertions, so one wrongly accepted size does not hide
    // the result of the cases after it.
    for (const RefusedCase& c : cases) {
        MapConfig config;
        std::string reason;
        EXPECT_FALSE(readConfigText(c.text, config, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(MapConfig, ReasonStaysOneShortLineWhateverTheValueHolds)
{
    // The value is 202 characters long: a 1, a control character and two hundred sevens. The
    // sevens are joined on as a separate string because a hex escape takes every hex digit that
    // follows it, so a 7 typed straight after \x01 would become part of the escape.
    std::string text = "Width = 1\x01" + std::string(200, '7') + "\n";
    MapConfig config;
    std::string reason;
    ASSERT_FALSE(readConfigText(text, config, reason));
    // rfind with a start position of 0 can match only at the very beginning, which makes this a
    // test for the prefix.
    EXPECT_EQ(reason.rfind("Map.cfg: Width ", 0), 0u) << reason;
    // A reason that quoted the value as it stands would carry the control character along and run
    // past 200 bytes. This line and the next leave open how the value is shortened and check only
    // that the result is printable on one line and under 100 bytes.
    EXPECT_EQ(reason.find_first_of("\n\r\x01"), std::string::npos) << reason;
    EXPECT_LT(reason.size(), 100u) << reason;
}

// checkConfigText works on the raw bytes and so can refuse a text before set_config_data ever sees
// it.
TEST(MapConfig, TextMustBeUtf8InShortLinesBeforeTheLibraryReadsIt)
{
    // badLine counts from 1, which leaves 0 free to mean that the text is accepted; problem is
    // then null and must not be used. The length limit counts bytes, not characters, and leaves
    // out the line end: 253 letters and one two-byte character make 255 and pass, while 254
    // letters and the same character make 256 and are refused. The refused sequences cover the
    // ways UTF-8 can be malformed, such as overlong forms, surrogates, values past the last code
    // point and a sequence cut off by the end of the text.
    struct TextCase {
        const char* name;
        std::string text;
        int badLine;          // 0: accepted
        const char* problem;  // what the reason says of that line
    } cases[] = {
        {"plain", "Name = Map\nWidth = 64\n", 0, nullptr},
        {"empty", "", 0, nullptr},
        {"two-, three- and four-byte forms", "Name = Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x97\xba\n", 0, nullptr},
        {"a lead byte no form has", "Name = Hang\n\xff\xad\xad\xad\xad\xad\xad\xad\nWidth = 64\n", 2, "is not UTF-8 text"},
        {"a stray continuation byte", "\n\n\x80\n", 3, "is not UTF-8 text"},
        {"an overlong slash", "Name = \xc0\xaf\n", 1, "is not UTF-8 text"},
        {"a surrogate", "Name = \xed\xa0\x80\n", 1, "is not UTF-8 text"},
        {"past U+10FFFF", "Name = \xf4\x90\x80\x80\n", 1, "is not UTF-8 text"},
        {"cut at the end", "Name = \xe2\x82", 1, "is not UTF-8 text"},
        {"Latin-1", "Name = Caf\xe9\n", 1, "is not UTF-8 text"},
        {"a line of 255 bytes", "Width = 64\n" + std::string(253, 'a') + "\xc3\xa9\n", 0, nullptr},
        {"a line of 256 bytes", "Width = 64\r\n" + std::string(254, 'a') + "\xc3\xa9\n", 2, "is longer than 255 bytes"},
        {"a long line of ASCII", "# " + std::string(300, '#') + "\n", 1, "is longer than 255 bytes"},
    };
    for (const TextCase& c : cases) {
        MapConfigProblem problem;
        bool accepted = checkConfigText(bytesOf(c.text), c.text.size(), problem);
        EXPECT_EQ(accepted, c.badLine == 0) << c.name;
        // An accepted text leaves nothing to compare, and c.problem is null there, so the message
        // is built only for refusals.
        if (c.badLine) {
            EXPECT_EQ(mapConfigReason(problem), "Map.cfg: line " + std::to_string(c.badLine) + " " + c.problem) << c.name;
        }
    }
}

// git leaves both sides of a conflict in the file, and the library reads the first of two keys silently: the
// editor must not open such a map at one of the two sizes.
TEST(MapConfig, RefusesConflictMarkersAndRepeatedKeys)
{
    const struct {
        const char* name;
        std::string text;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"a conflict left by git",
         "Name = Level\n<<<<<<< HEAD\nWidth = 64\n=======\nWidth = 128\n>>>>>>> theirs\nHeight = 64\n",
         "Map.cfg: line 2 is a merge conflict marker (<<<<<<<): keep one side's lines and delete the markers"},
        {"the middle marker alone", "Width = 64\n=======\nHeight = 8\n",
         "Map.cfg: line 2 is a merge conflict marker (=======): keep one side's lines and delete the markers"},
        {"the closing marker alone", "Width = 64\r\n>>>>>>>\r\n",
         "Map.cfg: line 2 is a merge conflict marker (>>>>>>>): keep one side's lines and delete the markers"},
        {"the base marker of diff3", "Width = 64\n||||||| base\n",
         "Map.cfg: line 2 is a merge conflict marker (|||||||): keep one side's lines and delete the markers"},
        {"Width twice", "Width = 64\nHeight = 8\nWidth = 128\n",
         "Map.cfg: Width is given twice (lines 1 and 3), and only the first is read: keep one"},
        {"Height twice in other case", "  Height=8\nheight = 16\n",
         "Map.cfg: Height is given twice (lines 1 and 2), and only the first is read: keep one"},
        {"Name twice", "Name = A\nName = B\n",
         "Map.cfg: Name is given twice (lines 1 and 2), and only the first is read: keep one"},
        {"the same key in another section", "Width = 64\n[editor]\nWidth = 128\n", nullptr},
        {"a commented-out key", "Width = 64\n# Width = 128\n", nullptr},
        {"an unread key twice", "Extra = 1\nExtra = 2\n", nullptr},
        {"a marker's characters inside a value", "Name = <<<<<<< x\nWidth = 8\n", nullptr},
        {"six equals signs", "======\nWidth = 8\n", nullptr},
    };
    for (const auto& c : cases) {
        MapConfig config;
        MapConfigProblem problem;
        // parseMapConfig takes the bytes themselves, so unlike readConfigText it can report faults
        // with line numbers, which are lost once the library has split the text into keys.
        bool read = parseMapConfig(bytesOf(c.text), c.text.size(), config, problem);
        EXPECT_EQ(read, c.reason == nullptr) << c.name;
        if (c.reason) {
            EXPECT_EQ(mapConfigReason(problem), c.reason) << c.name;
        }
    }
}

TEST(MapConfig, ProblemKeepsTheRecordApartFromTheMessage)
{
    // The full reason is "Map.cfg: ", the record, a space and the message. The record is the key
    // at fault, or the line when the fault is in the text itself. When the product is too large
    // the record is Width, and the message goes on from its value: "8192 x Height 4096 is more
    // than 16777216 cells".
    const struct {
        const char* name;
        std::string text;
        const char* record;
        const char* message;
    } cases[] = {
        {"a width refused by value", "Width = 100\n", "Width", "100 is not a power of two"},
        {"a height that is no number", "Height = tall\n", "Height", "\"tall\" is not a whole number"},
        {"too many cells, named by the width", "Width = 8192\nHeight = 4096\n", "Width",
         "8192 x Height 4096 is more than 16777216 cells"},
        {"text the library cannot read", "Name = Caf\xe9\n", "line 1", "is not UTF-8 text"},
        {"a line too long", "Width = 64\n" + std::string(300, 'a') + "\n", "line 2", "is longer than 255 bytes"},
    };
    for (const auto& c : cases) {
        MapConfig config;
        MapConfigProblem problem;
        EXPECT_FALSE(parseMapConfig(bytesOf(c.text), c.text.size(), config, problem)) << c.name;
        EXPECT_EQ(problem.record, c.record) << c.name;
        EXPECT_EQ(problem.message, c.message) << c.name;
    }
}

TEST(MapConfig, ParsingLeavesTheCallersConfigurationCurrent)
{
    // The four texts leave the parser by different ways: a full read, a refusal after the library
    // has read the keys, a refusal on the bytes alone, and a text without keys. The caller's
    // configuration must come back on each of them.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"accepted text", "Name = Other\nWidth = 4\nExtra = 1\n", true},
        {"a value refused", "Name = Other\nWidth = 3\nExtra = 1\n", false},
        {"text refused unread", "Name = Other\n\xff\n", false},
        {"empty text", "", true},
    };
    const std::string caller = "Name = Caller\nExtra = 9\n";
    for (const auto& c : cases) {
        // The caller's text is installed anew for every case, so a configuration lost in one case
        // cannot make the next one fail as well.
        set_config_data(caller.data(), static_cast<int>(caller.size()));
        MapConfig config;
        MapConfigProblem problem;
        EXPECT_EQ(parseMapConfig(bytesOf(c.text), c.text.size(), config, problem), c.accepted) << c.name;
        // The fallback values, an empty string and 0, differ from what the caller's text holds. A
        // leaked configuration would show as Other and 1, an emptied one as the fallbacks, so both
        // kinds of loss are caught.
        EXPECT_STREQ(get_config_string("", "Name", ""), "Caller") << c.name;
        EXPECT_EQ(get_config_int("", "Extra", 0), 9) << c.name;
    }
}

TEST(MapConfigText, IsTheThreeKeysOneALine)
{
    // Each control character turns into exactly one space. Without that, the newline in "a\tb\nc"
    // would end the Name line early and leave the rest of the name as a line of its own. An empty
    // name still gets its line, with the blank after the equals sign kept.
    const struct {
        const char* name;
        MapConfig config;
        const char* text;
    } cases[] = {
        {"the demo's", {"Demo", 64, 64}, "Name = Demo\nWidth = 64\nHeight = 64\n"},
        {"control characters become spaces", {"a\tb\nc\x01", 16, 8}, "Name = a b c \nWidth = 16\nHeight = 8\n"},
        {"an empty name", {"", 1, 1}, "Name = \nWidth = 1\nHeight = 1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapConfigText(c.config), c.text) << c.name;
}

TEST(MapConfigText, ReadsBackAsTheSameValues)
{
    // readName differs from the written name in two cases only: blanks around a value are dropped
    // on reading, and an empty value counts as no value, so the default Map comes back. Signs such
    // as = and # inside the name come back unchanged.
    const struct {
        const char* name;
        MapConfig config;
        const char* readName;  // the name parsing gives back
    } cases[] = {
        {"the defaults", {"Map", 128, 128}, "Map"},
        {"a name with a space", {"Round trip", 16, 8}, "Round trip"},
        {"a name of several-byte characters", {"Caf\xc3\xa9 \xe2\x82\xac", 64, 32}, "Caf\xc3\xa9 \xe2\x82\xac"},
        {"one by one", {"1", 1, 1}, "1"},
        {"largest square", {"Big", 4096, 4096}, "Big"},
        {"largest column", {"Tall", 1, 16777216}, "Tall"},
        {"signs the reader could take for syntax", {"a = b # c [d]", 2, 3}, "a = b # c [d]"},
        {"blanks around the name are dropped", {"  Padded\t", 8, 8}, "Padded"},
        {"an empty name reads as the default", {"", 8, 8}, "Map"},
    };
    for (const auto& c : cases) {
        std::string text = mapConfigText(c.config);
        // The starting values are ones no accepted text can give, since a size below 1 is refused
        // and an empty name reads as Map. A field the parser failed to set would therefore show up
        // in the comparisons.
        MapConfig back{"", 0, 0};
        MapConfigProblem problem;
        ASSERT_TRUE(parseMapConfig(bytesOf(text), text.size(), back, problem)) << c.name << ": " << mapConfigReason(problem);
        EXPECT_EQ(back.name, c.readName) << c.name;
        EXPECT_EQ(back.width, c.config.width) << c.name;
        EXPECT_EQ(back.height, c.config.height) << c.name;
    }
}

// The string constructor with a count can repeat only a single char, so characters of several
// bytes need this. A count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(MapConfigName, FitsALineThatTheParserAccepts)
{
    const std::string euro = "\xe2\x82\xac"; // three bytes
    // The text line starts with "Name = ", seven bytes, which leaves at most 248 of the 255 for
    // the name. Every byte that belongs to no valid sequence is replaced by U+FFFD, three bytes
    // long, so a broken name grows: the three bytes of a surrogate become nine. The length limit
    // therefore has to hold for the replaced text and not for the input. The two strings built
    // with an explicit length are counted by hand; for the one holding a NUL, the constructor
    // without a length would stop at it.
    const struct {
        const char* name;
        std::string input;
        std::string stored;
    } cases[] = {
        {"a plain name is kept", "Harbour", "Harbour"},
        {"the longest name is kept", std::string(MaxMapNameBytes, 'a'), std::string(MaxMapNameBytes, 'a')},
        {"a longer name is cut", std::string(300, 'a'), std::string(MaxMapNameBytes, 'a')},
        // 1 + 82 x 3 = 247 bytes fit; one more euro would make 250
        {"a cut never splits a character", "a" + repeated(euro, 90), "a" + repeated(euro, 82)},
        {"a stray continuation byte is replaced", "a\x80z", "a\xef\xbf\xbdz"},
        {"a sequence cut short is replaced", "a\xe2\x82", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"an overlong form is replaced", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"a surrogate is replaced", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"control characters become spaces", std::string("a\tb\r\nc\x01\x1f", 8), "a b  c  "},
        {"a NUL inside the name becomes a space", std::string("a\0b", 3), "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapConfigName(c.input), c.stored) << c.name;
        // The raw input goes in rather than the result of mapConfigName, so this also shows that
        // mapConfigText fits the name by itself and does not count on its caller to have done so.
        std::string text = mapConfigText({c.input, 16, 8});
        MapConfig back{"", 0, 0};
        MapConfigProblem problem;
        EXPECT_TRUE(parseMapConfig(bytesOf(text), text.size(), back, problem)) << c.name << ": " << mapConfigReason(problem);
    }
}

// Whatever bytes a name holds, the text written for it is one the editor's own parser accepts with its size.
TEST(MapConfigName, AnyBytesGiveTextTheEditorAccepts)
{
    // A fixed seed gives the same 2000 names on every run, so a round number in a failure message
    // is enough to get the same name again.
    std::uint32_t seed = 12345;
    // The comma advances the seed and then returns its upper 16 bits; in a generator that wraps at
    // 2 to the 32nd the low bits repeat after short cycles. The unsigned type makes that wrap well
    // defined.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 399 bytes, so names fall on both sides of the limit even before
        // replacements lengthen them.
        std::string name(next() % 400, '\0');
        // mostly bytes of the UTF-8 lead and continuation ranges, where the faults are
        for (char& c : name) c = static_cast<char>(next() % 3 ? 0x80 + next() % 0x80 : next() % 0x100);
        std::string text = mapConfigText({name, 32, 4});
        MapConfig back{"", 0, 0};
        MapConfigProblem problem;
        ASSERT_TRUE(parseMapConfig(bytesOf(text), text.size(), back, problem))
            << "round " << round << ": " << mapConfigReason(problem);
        EXPECT_EQ(back.width, 32);
        EXPECT_EQ(back.height, 4);
        // The limit is checked on the stored form, after replacement and cutting, since the raw
        // name may well be longer.
        EXPECT_LE(mapConfigName(name).size(), MaxMapNameBytes);
    }
}

TEST(MapConfig, CreateTileMapRefusesWhatReadMapConfigRefuses)
{
    // A MapConfig can be filled in by hand without passing readMapConfig, so createTileMap has to
    // refuse bad sizes on its own. The last one has a product that wraps to 0 in 32 bits.
    const MapConfig refused[] = {{"Map", 100, 8}, {"Map", 0, 8}, {"Map", 8, 0}, {"Map", 65536, 65536}};
    for (const MapConfig& config : refused) {
        EXPECT_EQ(createTileMap(config), nullptr) << config.width << " x " << config.height;
    }
}

TEST(MapConfig, CreateTileMapGivesEmptyLayersAndShifts)
{
    TileMap* map = createTileMap({"Small", 64, 32});
    // This must be an assertion, because every line below dereferences map.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name, "Small");
    EXPECT_EQ(map->width, 64);
    EXPECT_EQ(map->height, 32);
    // The shifts are the base-2 logarithms of the sizes: 64 is 1 << 6 and 32 is 1 << 5.
    EXPECT_EQ(map->rowShift, 6);
    EXPECT_EQ(map->heightShift, 5);
    for (const std::int16_t* cells : map->layers) {
        // The inner check is an assertion so that a layer left uncleared reports its first wrong
        // cell and not all 2048 of them.
        for (int i = 0; i < 64 * 32; ++i) ASSERT_EQ(cells[i], 0) << i;
    }
    // Cells are stored row by row, so the cell at column 3 of row 2 lies at 3 + 2 x 64 = 131.
    EXPECT_EQ(tileCellIndex(*map, 3, 2), 3 + 2 * 64);
    destroyTileMap(map);
}

TEST(ResizedMapConfigText, ChangesOnlyTheSizeLines)
{
    // A size line is rewritten whole, so its indentation, spacing and trailing comment go, while
    // other lines keep their bytes and rewritten ones keep their CR LF ends. A last line without a
    // line end gets one before keys are added; otherwise Width would run on into the name. With a
    // section present, a missing key has to go in above the header: at the end of the file it
    // would belong to [tools] and never be read as the map's height.
    const struct {
        const char* name;
        std::string text;
        std::string expected;  // for a new size of 256 x 64
    } cases[] = {
        {"the three keys", "Name = Two\nWidth = 128\nHeight = 32\n", "Name = Two\nWidth = 256\nHeight = 64\n"},
        {"comments and spacing elsewhere kept", "# level two\nName=Two\n\n  width=128 # old\nHEIGHT = 0x20\n",
         "# level two\nName=Two\n\nWidth = 256\nHeight = 64\n"},
        {"CR LF line ends kept", "Name = Two\r\nWidth = 128\r\nHeight = 32\r\n",
         "Name = Two\r\nWidth = 256\r\nHeight = 64\r\n"},
        {"missing keys added at the end", "Name = Two", "Name = Two\nWidth = 256\nHeight = 64\n"},
        {"an empty file", "", "Width = 256\nHeight = 64\n"},
        {"another section's keys untouched, missing ones added before it",
         "Name = Two\nWidth = 128\n[tools]\nHeight = 9\n",
         "Name = Two\nWidth = 256\nHeight = 64\n[tools]\nHeight = 9\n"},
    };
    for (const auto& c : cases) {
        std::string text = resizedMapConfigText(c.text, 256, 64);
        EXPECT_EQ(text, c.expected) << c.name;
        MapConfig back{"", 0, 0};
        MapConfigProblem problem;
        // Comparing the text alone would not show that the result is usable, so it is also parsed
        // back. The name is left out because the empty file has none and would give the default.
        ASSERT_TRUE(parseMapConfig(bytesOf(text), text.size(), back, problem))
            << c.name << ": " << mapConfigReason(problem);
        EXPECT_EQ(back.width, 256) << c.name;
        EXPECT_EQ(back.height, 64) << c.name;
    }
}

} // namespace
