// Whether a map file is one that maptool check calls damaged, for the commands that write map files: they refuse
// such an input rather than write back only the part of it they could read.
#pragma once
#include <string>

#include "collision/CollisionFile.h"
#include "io/ReadableFile.h"

// Why the tile file at path is damaged and what a save would lose, "" when it is whole or missing. Judged by the
// size its own header gives, as tileFileLayoutError judges it.
std::string tileFileDamageAt(const std::string& path);

// Why the collision file at path is damaged (cut short, bytes after its last record, another format number, a
// header that is short or counts below zero) and what a save would lose; "" when it is whole, empty or missing.
std::string collisionFileDamageAt(const std::string& path);

// collisionFileDamageAt of the collision file at path as its caller opened it: opening, and problem when Refused
// or head when Opened.
std::string collisionFileDamageAt(const std::string& path, FileOpening opening, const std::string& problem,
                                  const CollisionFileHead& head);

// The refusal of a command that would rewrite directory's map files (directory ends with a separator): the first
// damaged one of TileMap.mpt and ColMap.mpc named with why and what a save would lose; "" when neither is.
std::string damagedMapFileRefusal(const std::string& directory);

// Why maptool check calls the map file at path damaged, as one phrase after its name ("has format number 2, not
// 1", ": 1046 bytes where ..."); "" when it is whole, empty or missing. tiles tells a TileMap.mpt from a ColMap.mpc.
std::string mapFileDamage(const std::string& path, bool tiles);
