// The words for a batch of map files that could not be put in place, for every capability that writes a batch.
#pragma once
#include <string>

#include "io/SaveBatch.h"

// Why closeSaveBatch of batch in directory failed, naming the file at fault: before the renames nothing was
// replaced; after them the files still waiting are put in place by whatever opens the folder next.
std::string saveBatchFailure(const std::string& directory, const SaveBatch& batch);
