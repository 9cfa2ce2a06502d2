// The editor's session journal: every step written as it completes, so that a session ended by a kill, a crash or
// a power cut comes back at the next start.
#pragma once
#include <cstdint>
#include <string>

#include "editor/OpenedMap.h"
#include "history/EditHistory.h"
#include "history/SessionRecord.h"
#include "io/SessionJournal.h"

// The fingerprint of Map.cfg and both saved files as opened's snapshots saw them.
MapFingerprint openedFingerprint(const OpenedMap& opened);

// Opens directory's journal for the files opened saw, and plays back onto the maps and history what a session
// that did not save left in it; when records do not fit, the whole journal is kept in a recovery folder first.
// What the user is told, one line each: places passed over and why, "Recovered 12 edits of an unsaved session
// from PATH" (and where the whole journal is kept), that a saved session's journal was removed, that a journal was
// moved aside, or that edits are not being journaled; empty when there is nothing to say.
std::string openEditorJournal(SessionJournal& journal, const std::string& directory, const OpenedMap& opened,
                              EditHistory& history, TileMap& tiles, CollisionMap& collision);

// Appends the record of a step done, undone or redone now. What the user is told the first time the journal
// stops ("Edits are not being journaled: ..."), empty otherwise.
std::string journalStep(SessionJournal& journal, SessionRecordKind kind, const std::vector<unsigned char>& stepBytes);

// A tick's look at the journal: has its records synced once they are due; the clock is read only when there
// are records waiting, so that an idle or painting tick costs next to nothing.
void tickJournal(SessionJournal& journal);

// The clock the journal's syncs go by, in milliseconds.
std::int64_t journalClockMs();
