// The paths a command is given: a map directory, a name's extension, the sheet a map is drawn with, and whether a
// file it would write is one it reads or one that belongs to the map in use.
#pragma once
#include <string>
#include <vector>

struct ToolSheet;

// A file a command reads, or one that belongs to the map in use, with what it is for the message that refuses
// to write over it: "the tile sheet", "the map file".
struct CommandInput {
    std::string path;
    const char* role;
};

// True when path ends with extension, which is in lower case, in any case: "OUT.PNG" has ".png".
bool hasExtension(const std::string& path, const std::string& extension);

// True when path names an existing directory.
bool isDirectory(const std::string& path);

// The directory argument with a separator at its end; false, with a reason, when it is not a directory.
bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason);

// The sheet given names (--sheet), or else when it is empty the editor's sheet beside the map when that exists;
// empty when neither.
std::string sheetToUse(const std::string& given, const std::string& mapDirectory);

// The map directory's Map.cfg, TileMap.mpt and ColMap.mpc, the editor's sheet beside it, and sheetPath when given.
std::vector<CommandInput> mapDirectoryInputs(const std::string& directory, const std::string& sheetPath);

// False with a reason ("OUT: would write over the tile sheet FILE; name another output") when out is one of
// inputs: the same file by device and inode, or the same path once links, "." and ".." are resolved, which also
// finds an input that is not there yet.
bool checkOutputIsNoInput(const std::string& out, const std::vector<CommandInput>& inputs, std::string& reason);

// The sheet of directory's map (given, else the editor's beside the map) loaded into sheet, once out is found to be
// none of the map's inputs: written over the sheet or a map file, out would destroy what it is made from. False,
// with reason, when there is no sheet, out is an input, or the sheet cannot be loaded.
bool loadSheetForOutput(const std::string& given, const std::string& directory, const std::string& out,
                        ToolSheet& sheet, std::string& reason);
