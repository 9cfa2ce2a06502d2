// A map folder drawn into a PNG or BMP image: the folder settled first, the sheet chosen, the image's name and
// place checked, the background its format allows, and the report of what it did.
#pragma once
#include <string>
#include <vector>

#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"
#include "tools/maptool/render/MapRender.h"

// What a render is asked for: the map folder as given, the image to write (its name's extension, .png or .bmp,
// is its format), the sheet given (empty: the editor's sheet beside the map), the layers, collision and
// background asked for (backgroundGiven false: the format's own, none for a PNG and the map-view blue for a BMP),
// and the threads (0: as many as the image's width can use). optionRefusal, when set, is what the command line
// got wrong about those: refused once the folder is settled and the sheet loaded, as it always was.
struct RenderRequest {
    std::string mapArgument;
    std::string imagePath;
    std::string sheet;
    RenderOptions options;
    bool backgroundGiven = false;
    int threads = 0;
    std::string optionRefusal;
};

// What a render did. Invariant: status is Unusable exactly when refusal is set, Done otherwise; notes (what
// finishing a cut-short save did) come before the refusal and are kept when refused.
struct RenderReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    std::vector<CheckProblem> notes;
};

// Draws the map folder of request into its image, band by band; an image that is one of the map's inputs is
// refused before anything is read.
RenderReport renderMapFolder(const RenderRequest& request);
