// Where the session journals of map folders go, and the name of each map folder's own.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Where journals go below $XDG_STATE_HOME (or ~/.local/state), and the shared temporary folders' name for them
// ("/tmp/mapeditor-sessions-1000/" for uid 1000).
constexpr const char* JournalStateFolder = "mapeditor/sessions/";
constexpr const char* JournalTemporaryPrefix = "mapeditor-sessions-";
// A journal's name: a readable stem of its map folder's absolute path, "-", 16 hex digits of that path's content
// hash, then this suffix. One moved aside gets ".set-aside-YYYYMMDD-HHMMSS" (and "-2", "-3" ... when taken) before
// the suffix.
constexpr const char* JournalSuffix = ".journal";
constexpr const char* JournalAsideInfix = ".set-aside-";
constexpr std::size_t JournalLongestStem = 96;

// A folder where journals go. Invariant: folder is absolute and ends with "/".
struct JournalPlace {
    std::string folder;
};

// Where journals go, in the order to try them: $XDG_STATE_HOME/mapeditor/sessions/ when XDG_STATE_HOME is an
// absolute path, else $HOME/.local/state/mapeditor/sessions/ (when HOME is set); then the recovery folder's
// fallbacks ($TMPDIR, /tmp), in a folder of this user's alone named JournalTemporaryPrefix + uid.
std::vector<JournalPlace> journalPlaces();

// The absolute form of a map folder's path, without a trailing separator: its real path, links and "." and ".."
// resolved; for a folder not made yet, its nearest existing parent's real path and the rest as named. Paths are
// bytes.
std::string absoluteMapFolder(const std::string& folder);

// The journal's file name for the map folder at absolute path absoluteFolder.
std::string journalFileName(const std::string& absoluteFolder);

// Why place may hold no journal of this user's, as a phrase after the place's folder ("is owned by user 65534,
// not by this user"): its folder is not a folder (a link is not followed), is another user's, or others may write
// it; or the journal called name there is a link or another user's. Empty when the place may be used, or when its
// folder is not there yet. A place that someone else could have planted is never read nor written.
std::string journalPlaceDistrust(const JournalPlace& place, const std::string& name);

// Makes place's folder when missing (mode 0700, synced into its parent). False, with problem, when journals cannot
// go there: only a folder of this user's that no one else may write will do, since a shared temporary folder
// could hold one planted by another.
bool prepareJournalPlace(const JournalPlace& place, std::string& problem);
