// Asking git check-attr about the map files, and finding in the attribute files the line that decides each state.
#include "tools/maptool/git/MapAttributes.h"

#include <algorithm>
#include <map>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/git/GitAttributes.h"
#include "tools/maptool/git/GitRun.h"

namespace {

const char* const BinaryMapFiles[] = {TileMapFileName, CollisionFileName};

bool isBinaryMapName(const std::string& name) { return name == TileMapFileName || name == CollisionFileName; }

// The paths, relative to the top, whose attributes decide the map files: every map file of the work tree (or the
// index), and each map file's name in the top folder and in each folder that has a .gitattributes of its own.
std::vector<std::string> mapPathsToCheck(const std::string& top, bool cached)
{
    std::vector<std::string> paths = {TileMapFileName, CollisionFileName, MapConfigFileName};
    std::vector<std::string> words = {"-C", top, "ls-files", "-z", "-c"};
    if (!cached) words.insert(words.end(), {"-o", "--exclude-standard"});
    for (const std::string& path : nulFields(runGit(words).out)) {
        std::string name = nameOf(path);
        if (isBinaryMapName(name) || name == MapConfigFileName) paths.push_back(path);
        if (name == ".gitattributes" && path != name) {
            for (const char* file : {TileMapFileName, CollisionFileName, MapConfigFileName})
                paths.push_back(folderPrefixOf(path) + file);
        }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// The text of one attribute file: the work tree's, or the index's for a path of the repository when cached.
std::string attributeFileText(const std::string& top, const std::string& file, bool cached)
{
    if (cached && file[0] != '/') return runGit({"-C", top, "cat-file", "blob", ":" + file}, true).out;
    std::vector<unsigned char> bytes;
    readWholeFile(file[0] == '/' ? file : top + "/" + file, MaxAttributeFileBytes, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The attribute file and line that give path the state git resolved for name, highest precedence first: the
// repository's info/attributes, then each .gitattributes from path's folder up to the top.
std::string overridingLine(const std::string& top, const std::string& infoFile, const std::string& path,
                           const std::string& name, const std::string& state, bool cached)
{
    std::vector<std::pair<std::string, std::string>> files = {{infoFile, path}};
    for (std::string folder = folderPrefixOf(path);; folder = folderPrefixOf(folder.substr(0, folder.size() - 1))) {
        files.push_back({folder + ".gitattributes", path.substr(folder.size())});
        if (folder.empty()) break;
    }
    for (const auto& file : files) {
        std::vector<std::string> lines = splitLines(attributeFileText(top, file.first, cached));
        // the last matching line of a file wins
        for (std::size_t i = lines.size(); i-- > 0;) {
            AttributeLine line;
            if (!parseAttributeLine(lines[i], line) || !attributePatternMatches(line.pattern, file.second)) continue;
            std::string said = attributeStateOf(line, name);
            if (said.empty()) continue;
            if (said != state) break;
            return file.first + " line " + std::to_string(i + 1) + " \"" + withoutNewline(lines[i]) + "\"";
        }
    }
    return "git's global or system attributes (core.attributesFile, /etc/gitattributes) or a macro";
}

// What git must resolve for the binary map files and for Map.cfg, and what it resolves for no binary map file
// ("binary in every other respect").
struct WantedAttribute {
    const char* name;
    const char* state;
};
const WantedAttribute BinaryWanted[] = {{"text", "unset"}, {"diff", "maptool"}, {"merge", "maptool"}};
const WantedAttribute ConfigWanted[] = {{"merge", "maptool"}};
const char* const ForeignAttributes[] = {"filter", "ident", "working-tree-encoding"};

using States = std::map<std::string, std::string>;

std::string stateOf(const States& states, const std::string& name)
{
    auto found = states.find(name);
    return found == states.end() ? "unspecified" : found->second;
}

// The wrong states of one path's attributes.
std::vector<AttributeFinding> faultsOf(const std::string& path, const States& states, AttributeScope scope)
{
    std::vector<AttributeFinding> faults;
    bool binary = isBinaryMapName(nameOf(path));
    auto wrong = [&](const std::string& name, const std::string& wanted) {
        faults.push_back({path, name, stateOf(states, name), wanted, ""});
    };
    if (binary) {
        for (const char* name : ForeignAttributes) {
            if (states.count(name)) wrong(name, "unspecified");
        }
    }
    if (scope == AttributeScope::MapBytes) {
        std::string text = stateOf(states, "text");
        // eol turns on the conversion of a file whose text attribute says nothing
        if (binary && text == "unspecified" && states.count("eol")) wrong("eol", "unspecified");
        else if (binary && text != "unset" && text != "unspecified") wrong("text", "unset");
        return faults;
    }
    std::vector<WantedAttribute> wanted(binary ? std::begin(BinaryWanted) : std::begin(ConfigWanted),
                                        binary ? std::end(BinaryWanted) : std::end(ConfigWanted));
    for (const WantedAttribute& w : wanted) {
        if (stateOf(states, w.name) != w.state) wrong(w.name, w.state);
    }
    return faults;
}

} // namespace

bool findAttributeFaults(const std::string& top, bool cached, AttributeScope scope,
                         std::vector<AttributeFinding>& found, std::string& reason)
{
    std::vector<std::string> paths = mapPathsToCheck(top, cached);
    std::vector<std::string> words = {"-C", top, "check-attr", "-z", "-a"};
    if (cached) words.push_back("--cached");
    words.push_back("--");
    words.insert(words.end(), paths.begin(), paths.end());
    GitRun checked = runGit(words);
    GitRun info = runGit({"-C", top, "rev-parse", "--git-path", "info/attributes"});
    if (checked.status != 0 || info.status != 0) return reason = "git check-attr failed for the map files", false;
    std::map<std::string, States> resolved;
    std::vector<std::string> fields = nulFields(checked.out);
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) resolved[fields[i]][fields[i + 1]] = fields[i + 2];
    for (const std::string& path : paths) {
        for (AttributeFinding& fault : faultsOf(path, resolved[path], scope)) {
            fault.where = overridingLine(top, gitLine(info.out), path, fault.name, fault.state, cached);
            found.push_back(fault);
        }
    }
    return true;
}
