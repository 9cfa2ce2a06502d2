// Journal records of the session: a kind byte before the step's own bytes, and their playing back.
#include "history/SessionRecord.h"

#include "history/StepCoding.h"

namespace {

// The encoded step the history would take back (undo) or do again (redo) next, or null.
const std::vector<unsigned char>* nextInHistory(const EditHistory& history, bool undo)
{
    if (undo) return newestDoneStep(history);
    // The cursor lies between the two candidates: undo looks at steps[done - 1], redo at
    // steps[done], and when done equals the size there is nothing to redo.
    return history.done < history.steps.size() ? &history.steps[history.done] : nullptr;
}

bool sameStep(const std::vector<unsigned char>* held, const EditStep& step)
{
    // Steps are compared by their encoded bytes, so no field-by-field comparison is needed. A null
    // held step matches nothing.
    return held && *held == encodeStep(step);
}

} // namespace

std::vector<unsigned char> sessionRecordBytes(SessionRecordKind kind, const std::vector<unsigned char>& stepBytes)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(stepBytes.size() + 1);
    bytes.push_back(static_cast<unsigned char>(kind));
    bytes.insert(bytes.end(), stepBytes.begin(), stepBytes.end());
    return bytes;
}

bool decodeSessionRecord(const unsigned char* bytes, std::size_t size, SessionRecordKind& kind, EditStep& step)
{
    // The size test comes first so that bytes[0] is read only when it exists.
    if (size < 1 || bytes[0] < 1 || bytes[0] > 3) return false;
    kind = static_cast<SessionRecordKind>(bytes[0]);
    return decodeStep(bytes + 1, size - 1, step);
}

bool replaySessionRecord(EditHistory& history, TileMap& tiles, CollisionMap& collision, SessionRecordKind kind,
                         const EditStep& step)
{
    EditStep moved;
    switch (kind) {
    case SessionRecordKind::Done:
        // The map is changed first, and a step that does not fit never enters the history.
        if (!redoEdit(tiles, collision, step)) return false;
        recordStep(history, step);
        return true;
    case SessionRecordKind::Undone:
        // undoStep moves the history's cursor along with the map; moved only receives its output
        // and is dropped.
        if (sameStep(nextInHistory(history, true), step)) return undoStep(history, tiles, collision, moved);
        // Here only the map changes, and the cursor stays where it was.
        return undoEdit(tiles, collision, step);
    case SessionRecordKind::Redone:
        if (sameStep(nextInHistory(history, false), step)) return redoStep(history, tiles, collision, moved);
        return redoEdit(tiles, collision, step);
    }
    return false;
}
