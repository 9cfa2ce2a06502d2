// Folders of last resort for files that could not be saved where they belong.
#pragma once
#include <string>
#include <vector>

// Where recovery folders go, in the order to try them: parent is an absolute folder (made when missing), and
// each new folder there is named prefix + label + "-XXXXXX".
struct RecoveryPlace {
    std::string parent;
    std::string prefix;
};

// $HOME/.local/state/mapeditor/recovery/ (when HOME is set), then $TMPDIR (when set) and /tmp, where the names
// start with "mapeditor-recovery-" so that a person can tell what they are.
std::vector<RecoveryPlace> recoveryPlaces();

// The shared temporary folders that state goes to when the user's own cannot be written: $TMPDIR (when set to an
// absolute path), then /tmp; each ends with "/".
std::vector<std::string> temporaryStateParents();

// Makes every missing folder of path (absolute, ending with "/"), private to the user (mode 0700) and synced into
// its parent; false with error set to the errno when one cannot be made. Folders already there are left as they are.
bool makePrivateFolders(const std::string& path, int& error);

// A new empty folder in place, made for this call alone (mkdtemp: mode 0700, never an existing one); its path ends
// with "/". Empty, with error set to the errno, when it cannot be made.
std::string makeRecoveryFolder(const RecoveryPlace& place, const std::string& label, int& error);

// Removes a recovery folder that could not be filled, with the files named that were put in it; a name ending
// with "/" is a folder made in it, named after the files put there.
void removeRecoveryFolder(const std::string& folder, const std::vector<std::string>& names);

// Copies each of names (plain names) that is a regular file in folder, opened without following a link, into a new
// recovery folder named after label, at the first place that takes them all; kept lists the names copied, in
// order. The recovery folder (ending with "/"), or empty with error set to the errno, or to 0 when none of names is
// a regular file to copy. Nothing in folder is changed. With reuseEarlier, a recovery folder of this user's made
// for label before that already holds the same bytes under every name is given instead of a new one.
std::string copyFilesAside(const std::string& folder, const std::vector<std::string>& names, const std::string& label,
                           std::vector<std::string>& kept, int& error, bool reuseEarlier = false);

// The label of a map folder's recovery folders: its last folder's name ("Map1" for "Data/Maps/Map1/"), or "map".
std::string recoveryLabel(const std::string& directory);
