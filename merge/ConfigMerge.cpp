// Map.cfg merged three-way: the name, and the size as one value, and every other line of the file as text.
#include "merge/ConfigMerge.h"

#include <algorithm>
#include <initializer_list>

namespace {

std::string sizeOf(const MapConfig& config)
{
    return std::to_string(config.width) + " x " + std::to_string(config.height);
}

// Three-way on one value of the three configs, told apart by text; true when the result takes theirs.
bool takeTheirs(const std::string& what, const std::string& base, const std::string& ours, const std::string& theirs,
                ConfigMergeReport& report)
{
    if (theirs == base || ours == theirs) return false;
    if (ours == base) return true;
    report.conflicts.push_back(what + ": base " + base + ", ours " + ours + ", theirs " + theirs);
    if (!isPreference(report.choice)) ++report.unsettledCount;
    return takesTheirs(report.choice);
}

} // namespace

MapConfig mergeMapConfigs(const MapConfig& base, const MapConfig& ours, const MapConfig& theirs,
                          ConfigMergeReport& report)
{
    MapConfig result = ours;
    if (takeTheirs("Name", base.name, ours.name, theirs.name, report)) result.name = theirs.name;
    if (takeTheirs("size", sizeOf(base), sizeOf(ours), sizeOf(theirs), report)) {
        result.width = theirs.width;
        result.height = theirs.height;
    }
    return result;
}

namespace {

// What the line merge compares a line by: its bytes, but a key line of the global section stands for its key
// alone ("\n\n" and the key's number, which no line holds), so that the values merge by value and a change of
// one never meets a change of the next line as one stretch.
std::vector<std::string> lineTokens(const std::vector<MapConfigLine>& lines)
{
    std::vector<std::string> tokens;
    for (const MapConfigLine& line : lines)
        tokens.push_back(line.key < 0 ? line.text : "\n\n" + std::to_string(line.key));
    return tokens;
}

// For each line of a, the line of b it is matched to by a longest common subsequence, or -1; false when the lines
// between the common start and end are too many to compare.
bool matchLines(const std::vector<std::string>& a, const std::vector<std::string>& b, std::vector<int>& match)
{
    match.assign(a.size(), -1);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) match[head] = static_cast<int>(head), ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        match[a.size() - 1 - tail] = static_cast<int>(b.size() - 1 - tail);
        ++tail;
    }
    std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    // nothing left on one side: the rest is all added or all removed
    if (n == 0 || m == 0) return true;
    if (static_cast<long long>(n) * static_cast<long long>(m) > MaxConfigLinePairs) return false;
    // lengths[i][j]: the longest common subsequence of a's middle from i and b's middle from j
    std::vector<int> lengths((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> int& { return lengths[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[head + i] == b[head + j]) match[head + i] = static_cast<int>(head + j), ++i, ++j;
        else if (at(i + 1, j) >= at(i, j + 1)) ++i;
        else ++j;
    }
    return true;
}

// The line numbers of a stretch for a message: "line 3", "lines 3-4", or "after line 2" for an empty one.
std::string stretchText(std::size_t from, std::size_t to)
{
    if (from == to) return "after line " + std::to_string(from);
    if (to == from + 1) return "line " + std::to_string(from + 1);
    return "lines " + std::to_string(from + 1) + "-" + std::to_string(to);
}

std::string firstLineOf(const std::vector<MapConfigLine>& lines, std::size_t from, std::size_t to)
{
    if (from == to) return "nothing";
    std::string text = lines[from].text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return "\"" + text + "\"" + (to > from + 1 ? " ..." : "");
}

// One line of the merged text: its token, and the line of the side it came from.
struct MergedLine {
    std::string token;
    std::string text;
};

struct LineSide {
    std::vector<MapConfigLine> lines;
    std::vector<std::string> tokens;
    std::vector<int> match;  // base's line i is this side's line match[i], or -1
};

void takeLines(const LineSide& side, std::size_t from, std::size_t to, std::vector<MergedLine>& out)
{
    for (std::size_t i = from; i < to; ++i) out.push_back({side.tokens[i], side.lines[i].text});
}

bool sameStretch(const LineSide& a, std::size_t aFrom, std::size_t aTo, const LineSide& b, std::size_t bFrom,
                 std::size_t bTo)
{
    return aTo - aFrom == bTo - bFrom && std::equal(a.tokens.begin() + static_cast<std::ptrdiff_t>(aFrom),
                                                    a.tokens.begin() + static_cast<std::ptrdiff_t>(aTo),
                                                    b.tokens.begin() + static_cast<std::ptrdiff_t>(bFrom));
}

// The three-way merge of the sides' tokens: stretches between the lines all three share, each taken from the
// side that changed it; false when the sides are too large to match.
bool mergeLines(const LineSide& base, LineSide& ours, LineSide& theirs, std::vector<MergedLine>& out,
                ConfigMergeReport& report)
{
    if (!matchLines(base.tokens, ours.tokens, ours.match) || !matchLines(base.tokens, theirs.tokens, theirs.match))
        return false;
    std::size_t b = 0, o = 0, t = 0;
    while (b <= base.tokens.size()) {
        // the next base line that both sides kept, or the end
        std::size_t next = b;
        while (next < base.tokens.size() && (ours.match[next] < 0 || theirs.match[next] < 0)) ++next;
        std::size_t oEnd = next < base.tokens.size() ? static_cast<std::size_t>(ours.match[next]) : ours.tokens.size();
        std::size_t tEnd = next < base.tokens.size() ? static_cast<std::size_t>(theirs.match[next]) : theirs.tokens.size();
        bool oursSame = sameStretch(ours, o, oEnd, base, b, next);
        bool theirsSame = sameStretch(theirs, t, tEnd, base, b, next);
        if (oursSame || sameStretch(ours, o, oEnd, theirs, t, tEnd)) takeLines(theirs, t, tEnd, out);
        else if (theirsSame) takeLines(ours, o, oEnd, out);
        else {
            report.conflicts.push_back("ours' " + stretchText(o, oEnd) + " and theirs' " + stretchText(t, tEnd) +
                                       " changed base's " + stretchText(b, next) + " differently: ours " +
                                       firstLineOf(ours.lines, o, oEnd) + ", theirs " +
                                       firstLineOf(theirs.lines, t, tEnd));
            if (report.choice == ConflictChoice::Ours) ++report.unsettledCount;
            if (takesTheirs(report.choice)) takeLines(theirs, t, tEnd, out);
            else takeLines(ours, o, oEnd, out);
        }
        if (next == base.tokens.size()) break;
        takeLines(base, next, next + 1, out);
        b = next + 1, o = oEnd + 1, t = tEnd + 1;
    }
    return true;
}

// The line a side gives key, or empty.
std::string keyLineOf(const LineSide& side, int key)
{
    for (const MapConfigLine& line : side.lines) {
        if (line.key == key) return line.text;
    }
    return "";
}

// Which side's lines the keys of one value take: by value three-way (conflicts reported); where the values all
// agree, by the lines' text, so that a side that only rewrote a line keeps its writing.
const LineSide* valueWinner(bool theirsWins, bool valuesAgree, const LineSide& base, const LineSide& ours,
                            const LineSide& theirs, std::initializer_list<int> keys)
{
    if (!valuesAgree) return theirsWins ? &theirs : &ours;
    std::string b, o, t;
    for (int key : keys) b += keyLineOf(base, key), o += keyLineOf(ours, key), t += keyLineOf(theirs, key);
    return o == b && t != b ? &theirs : &ours;
}

std::string lineEndOf(const std::string& line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) return line.substr(line.size() - 1);
    return "";
}

// The merged lines as text: each key's token the winning side's line (or a line written anew where that side has
// none), a key given twice kept once, and a line that lost its end to a line after it given one.
std::string mergedText(const std::vector<MergedLine>& lines, const LineSide* winners[3], const MapConfig& values)
{
    std::string text, lineEnd = "\n";
    for (const MergedLine& line : lines) {
        if (!lineEndOf(line.text).empty()) {
            lineEnd = lineEndOf(line.text);
            break;
        }
    }
    bool written[3] = {false, false, false};
    for (const MergedLine& line : lines) {
        std::string piece = line.text;
        if (line.token.compare(0, 2, "\n\n") == 0) {
            int key = line.token[2] - '0';
            if (written[key]) continue;
            written[key] = true;
            piece = keyLineOf(*winners[key], key);
            std::string value = key == 0 ? values.name : std::to_string(key == 1 ? values.width : values.height);
            if (piece.empty()) piece = std::string(MapConfigKeyNames[key]) + " = " + value + lineEndOf(line.text);
        }
        // a byte-order mark has no line end of its own
        bool mark = text == "\xEF\xBB\xBF";
        if (!text.empty() && !mark && lineEndOf(text).empty()) text += lineEnd;
        text += piece;
    }
    return text;
}

bool readsAs(const std::string& text, const MapConfig& values)
{
    MapConfig read;
    MapConfigProblem problem;
    return parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), read, problem) &&
           read.name == values.name && read.width == values.width && read.height == values.height;
}

} // namespace

std::string mergeMapConfigTexts(const ConfigText& base, const ConfigText& ours, const ConfigText& theirs,
                                ConfigMergeReport& report)
{
    MapConfig values = mergeMapConfigs(base.values, ours.values, theirs.values, report);
    LineSide sides[3];
    const ConfigText* texts[3] = {&base, &ours, &theirs};
    for (int s = 0; s < 3; ++s) {
        sides[s].lines = mapConfigLines(texts[s]->text);
        sides[s].tokens = lineTokens(sides[s].lines);
    }
    const LineSide& baseSide = sides[0];
    bool nameAgrees = base.values.name == ours.values.name && ours.values.name == theirs.values.name;
    bool sizeAgrees = sizeOf(base.values) == sizeOf(ours.values) && sizeOf(ours.values) == sizeOf(theirs.values);
    bool theirsName = values.name == theirs.values.name && values.name != ours.values.name;
    bool theirsSize = sizeOf(values) == sizeOf(theirs.values) && sizeOf(values) != sizeOf(ours.values);
    const LineSide* nameSide = valueWinner(theirsName, nameAgrees, baseSide, sides[1], sides[2], {0});
    const LineSide* sizeSide = valueWinner(theirsSize, sizeAgrees, baseSide, sides[1], sides[2], {1, 2});
    const LineSide* winners[3] = {nameSide, sizeSide, sizeSide};
    std::vector<MergedLine> lines;
    if (mergeLines(baseSide, sides[1], sides[2], lines, report)) {
        std::string text = mergedText(lines, winners, values);
        if (readsAs(text, values)) return text;
    }
    // the lines cannot give the merged values: the chosen side's text, at the merged size, which the tiles need
    const ConfigText& kept = takesTheirs(report.choice) ? theirs : ours;
    report.conflicts.push_back("the lines of the three files could not be merged line by line; the whole file of " +
                               std::string(&kept == &ours ? "ours" : "theirs") + " was taken, at the merged size " +
                               sizeOf(values));
    if (report.choice == ConflictChoice::Ours) ++report.unsettledCount;
    return resizedMapConfigText(kept.text, values.width, values.height);
}

bool isUnmergedConfigText(const std::string& text)
{
    return text.compare(0, std::string(UnmergedConfigLine).size(), UnmergedConfigLine) == 0;
}
