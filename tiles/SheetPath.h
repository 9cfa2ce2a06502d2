// Where a map's tile sheet lies in the editor's layout of a Data folder.
#pragma once
#include <string>

// The sheet of the map in mapDirectory (which ends with a separator): Tiles/Tile1.bmp of the Data folder that
// holds it, so "Data/Maps/NAME/" goes with "Data/Maps/NAME/../../Tiles/Tile1.bmp", that is "Data/Tiles/Tile1.bmp".
// The path is made from the bytes given; the system resolves each "..", through the folder itself.
std::string sheetPathForMap(const std::string& mapDirectory);
