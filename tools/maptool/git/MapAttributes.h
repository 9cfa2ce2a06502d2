// What git resolves for the map files' attributes, against what git-setup's lines want, with the line that decides.
#pragma once
#include <string>
#include <vector>

// One attribute of one path that git resolves otherwise than wanted. where names the attribute file and line that
// gives it ("Data/.gitattributes line 2 \"* text eol=crlf\""), or git's global attributes when no file of the
// repository does.
struct AttributeFinding {
    std::string path;
    std::string name;
    std::string state;
    std::string wanted;
    std::string where;
};

// Which attributes are judged: every one git-setup's lines set, or only those that change a binary map's bytes
// when it is checked out (a clone's line-end conversion, filters), which no map may have.
enum class AttributeScope { SetupLines, MapBytes };

// Asks git for the attributes of every TileMap.mpt, ColMap.mpc and Map.cfg of the work tree at top (and of those
// names in the top folder and in each folder with a .gitattributes), and lists each that scope judges wrong. With
// cached, the attribute files and paths are the index's, as a fresh clone of the next commit will have them.
// False, with reason, when git could not be asked.
bool findAttributeFaults(const std::string& top, bool cached, AttributeScope scope,
                         std::vector<AttributeFinding>& found, std::string& reason);
