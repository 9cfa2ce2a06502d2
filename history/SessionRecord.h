// One record of a session's journal: a step done, or a step undone or redone, with the step's bytes, and how a
// next start plays it back onto the map as the session had it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/EditHistory.h"

// What the record says happened. The numbers are the record's first byte; the step's encoding follows.
enum class SessionRecordKind : std::uint8_t { Done = 1, Undone = 2, Redone = 3 };

// The record of kind for a step as encodeStep wrote it.
std::vector<unsigned char> sessionRecordBytes(SessionRecordKind kind, const std::vector<unsigned char>& stepBytes);

// Reads a record: false for any bytes that are not one kind's number followed by a step decodeStep accepts.
bool decodeSessionRecord(const unsigned char* bytes, std::size_t size, SessionRecordKind& kind, EditStep& step);

// Plays a record back onto the map and its history as the session did it: a done step is done and recorded; an
// undone or redone one goes through the history when it is the step the history would take back or do again,
// and is taken back or done on the map alone when it is not (it was done before the last save, which the
// journal starts after). False, changing nothing, when the step does not fit the map: the journal is then not of
// this map's session, and replaying stops.
bool replaySessionRecord(EditHistory& history, TileMap& tiles, CollisionMap& collision, SessionRecordKind kind,
                         const EditStep& step);
