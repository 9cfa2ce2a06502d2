// Where a map's tile sheet lies in the editor's layout of a Data folder.
#include "tiles/SheetPath.h"

#include "tiles/TileSet.h"

std::string sheetPathForMap(const std::string& mapDirectory)
{
    return mapDirectory + TileSheetDirectoryFromMap + TileSheetFileName;
}
