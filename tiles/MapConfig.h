// The name and size of a map as its "Map.cfg" gives them: parsed through the library's configuration reader,
// checked, and written back as text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file of a map directory that holds the map's name and size; the editor only reads it. The end-to-end
// tests keep their own copy of the name on purpose, to check the editor independently.
constexpr const char* MapConfigFileName = "Map.cfg";

// The most cells one layer of a map may have (4096 x 4096).
constexpr long long MaxTileMapCells = 16777216;

// Invariant after a successful readMapConfig: width is a power of two >= 1, height >= 1 and
// width * height <= MaxTileMapCells. Sizes are in tiles.
struct MapConfig {
    std::string name;
    int width;
    int height;
};

// Why a Map.cfg was refused. record is the key ("Width", "Height") or the line ("line 3") at fault; message is
// one short line about it ("100 is not a power of two"), with no control characters.
struct MapConfigProblem {
    std::string record;
    std::string message;
};

// The problem as the loaders have always said it: "Map.cfg: RECORD message".
std::string mapConfigReason(const MapConfigProblem& problem);

// Reads Name, Width and Height (defaults "Map", 128, 128) from the global section of the current
// configuration. False when a value is refused: then problem names the key.
bool readMapConfig(MapConfig& config, MapConfigProblem& problem);

// The longest line the library's configuration reader holds safely: it writes past its line buffer when a
// character of several bytes reaches the line's 256th byte.
constexpr std::size_t MaxConfigLineBytes = 255;

// True when text is UTF-8, which the library assumes of configuration text (it can loop forever on malformed
// sequences), in lines of at most MaxConfigLineBytes bytes; otherwise false with a problem that names the line.
bool checkConfigText(const unsigned char* text, std::size_t size, MapConfigProblem& problem);

// True when text holds no merge conflict marker (a line that starts with seven '<', '=', '>' or '|' and then ends
// or goes on after a blank) and gives none of Name, Width and Height twice in the global section (the library's
// keys ignore case; it would read the first silently); otherwise false with a problem that names the line or key.
bool checkConfigKeys(const unsigned char* text, std::size_t size, MapConfigProblem& problem);

// True when width and height obey MapConfig's invariant; otherwise false with a problem as readMapConfig gives.
bool checkMapConfig(const MapConfig& config, MapConfigProblem& problem);

// The largest Map.cfg read: three keys in lines of at most 255 bytes, with room to spare for comments.
constexpr std::uint64_t MaxMapConfigBytes = 65536;

// Checks text and reads it with the library's configuration reader, as the editor loads its map; afterwards the
// caller's configuration is current again, whatever the text held. Text that checkConfigText or checkConfigKeys
// refuses never reaches the library. A UTF-8 byte-order mark at the start, which some editors write, is skipped:
// it is not part of the first key.
bool parseMapConfig(const unsigned char* text, std::size_t size, MapConfig& config, MapConfigProblem& problem);

// The longest name that mapConfigText writes: its line, "Name = " and the name, stays within MaxConfigLineBytes.
constexpr std::size_t MaxMapNameBytes = MaxConfigLineBytes - 7;

// What mapConfigName changed of a name: each flag is set when that repair was needed.
struct MapNameRepairs {
    bool notUtf8 = false;
    bool controls = false;
    bool cut = false;
};

// name as a Map.cfg line can hold it: bytes that are not UTF-8 become U+FFFD, control characters spaces (so that
// it stays one line), and a name longer than MaxMapNameBytes is cut at the last whole character that fits.
// repairs, when given, says which of these were done.
std::string mapConfigName(const std::string& name, MapNameRepairs* repairs = nullptr);

// The text of config's Map.cfg: "Name = N\nWidth = W\nHeight = H\n", N being mapConfigName of the name, so that
// checkConfigText accepts whatever the name; a name that starts or ends with blanks reads back without them.
std::string mapConfigText(const MapConfig& config);

// text, a Map.cfg, with its Width and Height in the global section (the lines before the first section line, all
// the library reads) set to width and height: each line that gives one of them is rewritten (a second line of the
// same key is dropped), a missing key is added at the end of the global section, and every other line (the name,
// comments, other sections) is kept byte for byte.
std::string resizedMapConfigText(const std::string& text, int width, int height);

// "W x H": the one way a size of cells or pixels is written in a message.
std::string sizeText(long long width, long long height);

// The keys readMapConfig reads, in the order of MapConfigLine::key; the library matches them ignoring case.
constexpr const char* MapConfigKeyNames[3] = {"Name", "Width", "Height"};

// One line of a Map.cfg's text with its line end ("\n", "\r\n" or "\r"; none on a last line without one). key is
// the index in MapConfigKeyNames of the key the line gives in the global section, -1 for every other line. A
// UTF-8 byte-order mark at the start is a line of its own, with no line end and key -1.
struct MapConfigLine {
    std::string text;
    int key;
};

// text cut into its lines; the lines' texts joined give text back byte for byte.
std::vector<MapConfigLine> mapConfigLines(const std::string& text);
