// Reading, checking and writing the keys of "Map.cfg".
#include "tiles/MapConfig.h"

#include <allegro.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/Utf8.h"

namespace {

// The value's text for a reason: at most 32 characters, control characters shown as '?', so it stays one line.
std::string shownValue(const char* text)
{
    std::string shown;
    const char* p = text;
    for (; *p && shown.size() < 32; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        shown += c < 0x20 || c == 0x7F ? '?' : *p;
    }
    if (*p) shown += "...";
    return shown;
}

// Reads key as a whole number the way get_config_int does (decimal, 0x hex, leading-0 octal), but refuses
// trailing text and values beyond int instead of silently cutting them. A missing or empty key gives fallback.
bool readConfigInt(const char* key, int fallback, int& value, MapConfigProblem& problem)
{
    const char* text = get_config_string("", key, nullptr);
    if (!text) {
        value = fallback;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 0);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == text || *end != '\0') {
        problem = {key, "\"" + shownValue(text) + "\" is not a whole number"};
        return false;
    }
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        problem = {key, shownValue(text) + " is out of range"};
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// The keys that readMapConfig reads, each of which must be given at most once.
const char* const* const MapConfigKeys = MapConfigKeyNames;

// The marker that starts line, or null: seven of one of git's marker characters, then the line's end or a blank.
const char* conflictMarker(const std::string& line)
{
    static const char* const markers[] = {"<<<<<<<", "=======", ">>>>>>>", "|||||||"};
    for (const char* marker : markers) {
        if (line.compare(0, 7, marker) != 0) continue;
        if (line.size() == 7 || line[7] == ' ' || line[7] == '\t') return marker;
    }
    return nullptr;
}

// The key of a "key = value" line as the library reads it: blanks around it dropped; empty for other lines.
std::string lineKey(const std::string& line)
{
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == '[') return "";
    std::size_t end = line.find_first_of("= \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool sameKey(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

bool checkConfigKeys(const unsigned char* text, std::size_t size, MapConfigProblem& problem)
{
    int firstLine[3] = {0, 0, 0};
    bool global = true;
    const char* begin = reinterpret_cast<const char*>(text);
    int number = 0;
    for (std::size_t start = 0; start < size;) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
        std::string line(begin + start, end - start);
        // a CR LF pair ends one line, not two
        start = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (const char* marker = conflictMarker(line)) {
            problem = {"line " + std::to_string(number), std::string("is a merge conflict marker (") + marker +
                                                             "): keep one side's lines and delete the markers"};
            return false;
        }
        std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') {
            // the library's global section is named "" and can be reopened as "[]"
            global = line.compare(first, 2, "[]") == 0;
            continue;
        }
        std::string key = lineKey(line);
        for (int k = 0; global && k < 3; ++k) {
            if (!sameKey(key, MapConfigKeys[k])) continue;
            if (firstLine[k]) {
                problem = {MapConfigKeys[k], "is given twice (lines " + std::to_string(firstLine[k]) + " and " +
                                                 std::to_string(number) + "), and only the first is read: keep one"};
                return false;
            }
            firstLine[k] = number;
        }
    }
    return true;
}

bool checkConfigText(const unsigned char* text, std::size_t size, MapConfigProblem& problem)
{
    int line = 1;
    std::size_t lineBytes = 0;
    for (std::size_t i = 0; i < size;) {
        std::size_t length = utf8SequenceLength(reinterpret_cast<const char*>(text), size, i);
        if (length == 0) {
            problem = {"line " + std::to_string(line), "is not UTF-8 text"};
            return false;
        }
        bool newline = text[i] == '\n' || text[i] == '\r';
        lineBytes = newline ? 0 : lineBytes + length;
        if (lineBytes > MaxConfigLineBytes) {
            problem = {"line " + std::to_string(line), "is longer than " + std::to_string(MaxConfigLineBytes) + " bytes"};
            return false;
        }
        if (text[i] == '\n') ++line;
        i += length;
    }
    return true;
}

bool checkMapConfig(const MapConfig& config, MapConfigProblem& problem)
{
    std::string width = std::to_string(config.width);
    std::string height = std::to_string(config.height);
    if (config.width < 1) {
        problem = {"Width", width + " is less than 1"};
        return false;
    }
    if ((config.width & (config.width - 1)) != 0) {
        problem = {"Width", width + " is not a power of two"};
        return false;
    }
    if (config.height < 1) {
        problem = {"Height", height + " is less than 1"};
        return false;
    }
    // Both factors fit in int, so their product fits in long long.
    if (static_cast<long long>(config.width) * config.height > MaxTileMapCells) {
        problem = {"Width", width + " x Height " + height + " is more than " + std::to_string(MaxTileMapCells) + " cells"};
        return false;
    }
    return true;
}

std::string mapConfigReason(const MapConfigProblem& problem)
{
    return std::string(MapConfigFileName) + ": " + problem.record + " " + problem.message;
}

bool readMapConfig(MapConfig& config, MapConfigProblem& problem)
{
    config.name = get_config_string("", "Name", "Map");
    if (!readConfigInt("Width", 128, config.width, problem)) return false;
    if (!readConfigInt("Height", 128, config.height, problem)) return false;
    return checkMapConfig(config, problem);
}

bool parseMapConfig(const unsigned char* text, std::size_t size, MapConfig& config, MapConfigProblem& problem)
{
    static const unsigned char byteOrderMark[3] = {0xEF, 0xBB, 0xBF};
    if (size >= 3 && std::equal(byteOrderMark, byteOrderMark + 3, text)) {
        text += 3;
        size -= 3;
    }
    if (!checkConfigText(text, size, problem) || !checkConfigKeys(text, size, problem)) return false;
    push_config_state();
    set_config_data(reinterpret_cast<const char*>(text), static_cast<int>(size));
    bool read = readMapConfig(config, problem);
    pop_config_state();
    return read;
}

std::string mapConfigName(const std::string& name, MapNameRepairs* repairs)
{
    MapNameRepairs done;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
    std::string stored;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = utf8SequenceLength(name, i);
        bool control = length == 1 && bytes[i] < 0x20;
        done.notUtf8 |= length == 0;
        done.controls |= control;
        // a malformed byte is one replacement character, as decoders show it
        std::string character = length == 0 ? Utf8ReplacementCharacter : control ? " " : name.substr(i, length);
        if (stored.size() + character.size() > MaxMapNameBytes) {
            done.cut = true;
            break;
        }
        stored += character;
        i += length == 0 ? 1 : length;
    }
    if (repairs) *repairs = done;
    return stored;
}

std::string mapConfigText(const MapConfig& config)
{
    return "Name = " + mapConfigName(config.name) + "\nWidth = " + std::to_string(config.width) +
           "\nHeight = " + std::to_string(config.height) + "\n";
}

std::string resizedMapConfigText(const std::string& text, int width, int height)
{
    const char* keys[2] = {"Width", "Height"};
    std::string values[2] = {std::to_string(width), std::to_string(height)};
    bool written[2] = {false, false};
    std::string result;
    std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    bool global = true;
    std::size_t firstSection = std::string::npos;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0);
        std::string line = text.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t");
        // the library reads the global keys only before the first section line, even one that reads "[]"
        if (first != std::string::npos && line[first] == '[' && global) {
            global = false;
            firstSection = result.size();
        }
        std::string key = lineKey(line);
        int k = !global ? -1 : sameKey(key, keys[0]) ? 0 : sameKey(key, keys[1]) ? 1 : -1;
        if (k >= 0 && !written[k]) {
            // the rest of the file, comments and other keys included, stays as the team wrote it
            result += std::string(keys[k]) + " = " + values[k] + text.substr(end, next - end);
            written[k] = true;
        } else if (k < 0) {
            result += text.substr(start, next - start);
        }
        start = next;
    }
    if (!result.empty() && result.back() != '\n') result += lineEnd;
    std::string missing;
    for (int k = 0; k < 2; ++k) {
        if (!written[k]) missing += std::string(keys[k]) + " = " + values[k] + lineEnd;
    }
    // a key missing from the global section goes before the first other section, where the library reads it
    if (firstSection == std::string::npos) return result + missing;
    return result.insert(firstSection, missing);
}

std::vector<MapConfigLine> mapConfigLines(const std::string& text)
{
    std::vector<MapConfigLine> lines;
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        lines.push_back({text.substr(0, 3), -1});
        start = 3;
    }
    bool global = true;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0);
        std::string line = text.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t");
        // the library reads the global keys only before the first section line
        if (first != std::string::npos && line[first] == '[') global = false;
        int key = -1;
        std::string name = lineKey(line);
        for (int k = 0; global && k < 3; ++k) {
            if (sameKey(name, MapConfigKeyNames[k])) key = k;
        }
        lines.push_back({text.substr(start, next - start), key});
        start = next;
    }
    return lines;
}

std::string sizeText(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}
