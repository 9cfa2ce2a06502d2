// What every writer of a map folder shares: the folder's lock taken for a file in it, and the words for a batch of
// map files that could not be put in place.
#pragma once
#include <string>

#include "io/FolderLock.h"
#include "io/SaveBatch.h"

// Takes the editor's lock on the folder that holds file, for as long as lock is held: false, with reason
// ("Data/Maps/Map1 is open in another editor"), when an editor has that map open, so that a writer neither saves
// under an open editor nor has its result saved over.
bool lockFolderOfFile(const std::string& file, FolderLock& lock, std::string& reason);

// Why closeSaveBatch of batch in directory failed, naming the file at fault: before the renames nothing was
// replaced; after them the files still waiting are put in place by whatever opens the folder next.
std::string saveBatchFailure(const std::string& directory, const SaveBatch& batch);
