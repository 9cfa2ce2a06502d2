// What a TMX file cannot say about the editor's files, written as text for custom properties.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"

// Property names. The map carries the name from Map.cfg and the collision map's exact point and shape lists;
// a tile layer carries its cells that name no tile of the tileset; an object carries the index of its shape.
extern const char* const CarryNameProperty;    // "maptool-name"
extern const char* const CarryNameBytesProperty; // "maptool-name-bytes": when maptool-name cannot hold the name
extern const char* const CarryPointsProperty;  // "maptool-points": "x,y x,y ..."
extern const char* const CarryShapesProperty;  // "maptool-shapes": "kind,a,b,r1,r2 kind,a,b,r1,r2 ..."
extern const char* const CarryCellsProperty;   // "maptool-cells": "index=code index=code ...", index y*width+x
extern const char* const CarryShapeProperty;   // "maptool-shape": the object's index in the shape list

// One cell that TMX cannot hold: its index in the layer and its code as the file holds it.
struct CarriedCell {
    std::int64_t index;
    std::int16_t code;
};

// "x,y x,y ..." for every point in list order.
std::string pointsText(const std::vector<CollisionPoint>& points);

// The points of text; false when text is not a list of integer pairs in the int32 range.
bool parsePointsText(const char* text, std::vector<CollisionPoint>& points);

// "kind,pointA,pointB,reserved1,reserved2 ..." for every shape in list order, Removed ones included.
std::string shapesText(const std::vector<CollisionShape>& shapes);

// The shapes of text with zero direction and length; false when text is not a list of five int32 each.
bool parseShapesText(const char* text, std::vector<CollisionShape>& shapes);

// "index=code ..." for cells.
std::string cellsText(const std::vector<CarriedCell>& cells);

// The cells of text; false when text is not a list of index=code pairs with code in the int16 range.
bool parseCellsText(const char* text, std::vector<CarriedCell>& cells);

// text as an XML 1.0 attribute value holds it exactly whatever the reader: bytes that are not UTF-8, control
// characters (tab, newline and return too, which readers turn into spaces) and U+FFFE, U+FFFF become U+FFFD.
std::string xmlAttributeText(const std::string& text);

// text with '%' and every byte outside printable ASCII as %XX (upper-case hex), for bytes XML cannot hold.
std::string percentEncoded(const std::string& text);

// The bytes of percentEncoded text; false when a '%' is not followed by two hex digits or text holds a byte
// that percentEncoded would have encoded.
bool parsePercentEncoded(const char* text, std::string& bytes);
