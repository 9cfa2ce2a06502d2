// The map session's save on a thread of its own: the worker writes the copy, the session's thread keeps the journal.
#include "editor/SessionSave.h"

#include <chrono>

void runSessionSave(SessionSaveJob& job)
{
    // at every save: the base is about to become the files saved
    if (job.base->tiles) noteSessionEdits(job.ownEdits, *job.base->tiles, job.base->collision, *job.tiles, job.collision);
    std::vector<KeptVersion> beside;
    if (job.base->tiles) beside.push_back({"base/", job.base->tiles.get(), &job.base->collision});
    // the journal is the session's: its thread writes the mark, and the renames wait for it
    auto askForMark = [&job](const MapFingerprint& saved) {
        std::unique_lock<std::mutex> hold(job.lock);
        job.markFingerprint = saved;
        job.markWanted = true;
        job.changed.notify_all();
        job.changed.wait(hold, [&job] { return job.markDone; });
    };
    job.report = saveEditorMaps(job.directory, *job.tiles, job.collision, &job.opened, beside, askForMark, job.passed);
    job.outcome = SaveOutcome{saveFailureMessage(job.report), job.report.notice};
    // the next save's guard: the files just put in place, as their writers wrote them
    if (job.outcome.failure.empty()) {
        job.savedOpened = job.opened;
        snapshotSavedMapFiles(job.directory, job.report, job.savedOpened);
    }
    std::lock_guard<std::mutex> hold(job.lock);
    job.finished = true;
    job.changed.notify_all();
}

bool awaitSaveJobStep(SessionSaveJob& job, int waitMilliseconds)
{
    std::unique_lock<std::mutex> hold(job.lock);
    auto ready = [&job] { return job.finished || (job.markWanted && !job.markDone); };
    if (waitMilliseconds < 0) job.changed.wait(hold, ready);
    else job.changed.wait_for(hold, std::chrono::milliseconds(waitMilliseconds), ready);
    return job.markWanted && !job.markDone;
}

bool saveJobFinished(SessionSaveJob& job)
{
    std::lock_guard<std::mutex> hold(job.lock);
    return job.finished;
}
