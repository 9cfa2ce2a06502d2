// Saving several files of one map folder together, so that after a kill or a crash at any moment they are all
// the old ones or all the new ones: each file's bytes go to its own temporary file, and once all of them are on the
// disk a manifest in the folder names them; only then are they renamed over their targets, and the manifest goes.
// A save cut short before the manifest was in place leaves every old file; one cut short after it is finished by
// the next open of the folder (finishPendingSave).
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "io/FileWriter.h"

// Invariant: folder ends in "/"; files holds one writer for each file added, in that order (a deque, so that a
// writer stays where it is as more are added). error is the errno of the first failure, 0 while none, and
// failedPath the file (a writer's path, the manifest) or folder whose step failed first. committed turns true once
// the manifest is on the disk under its name: from then on the save is decided, and a file whose writer has not
// outcome.replaced is put in place by the next open.
struct SaveBatch {
    std::string folder;
    std::deque<FileWriter> files;
    int error = 0;
    std::string failedPath;
    bool committed = false;
};

// Starts an empty batch for folder (ending in "/").
void openSaveBatch(SaveBatch& batch, const std::string& folder);

// Opens a writer for folder + name, as openFileWriter does, for the caller to write into. One that cannot be
// opened has failed and takes no bytes; the others are opened all the same, so that each file tells its own fate.
FileWriter& addSaveBatchFile(SaveBatch& batch, const std::string& name, std::uint64_t nameSeed = 0);

// Syncs and closes every temporary file, then puts the manifest in place, durably. False when any step failed
// (a writer that failed, a folder where a target should be, a failed sync): then every temporary file is removed
// and every target is as it was. A writer whose own step failed has that error in its outcome; the others keep 0:
// they were held back by the first failure, of failedPath.
bool commitSaveBatch(SaveBatch& batch);

// After commitSaveBatch: renames each temporary file over its target, syncs their folders and removes the
// manifest. A rename that fails does not stop the others; its temporary file and the manifest then stay for the
// next open. True when every target holds its new bytes on the disk.
bool applySaveBatch(SaveBatch& batch);

// commitSaveBatch, then applySaveBatch when it succeeded: true when every file is saved.
bool closeSaveBatch(SaveBatch& batch);
