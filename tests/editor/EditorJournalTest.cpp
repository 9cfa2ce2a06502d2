// The editor's session journal across a crash: the files and the journal as a kill -9 leaves them (everything
// written so far, since records go out with write(2) at once), then a fresh editor on them.
#include "tests/editor/EditorFixture.h"

#include <map>

#include "editor/EditorJournal.h"
#include "history/SessionRecord.h"
#include "history/StepCoding.h"
#include "io/WholeFile.h"
#include "tiles/MapConfig.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int viewX(int x) { return x + PanelWidth; }

// Points the mouse at map cell (x, y) of the view at the origin and lets a tick paint there.
void tickAtCell(EditorScreen* editor, int x, int y)
{
    mouse_x = viewX(x * 16 + 8);
    mouse_y = y * 16 + 8;
    editor->update();
}

Bytes bytesOf(const std::string& path)
{
    Bytes bytes;
    readWholeFile(path, AnyFileSize, bytes);
    return bytes;
}

// Files by path as a kill would leave them.
using DiskState = std::map<std::string, Bytes>;

class EditorJournal : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        for (const char* name : {"XDG_STATE_HOME", "TMPDIR"}) {
            const char* value = getenv(name);
            previous.push_back({name, value ? value : "", value != nullptr});
        }
        // the journals and recovery folders of the test stay in its own folder
        setenv("XDG_STATE_HOME", (root.path() + "/state").c_str(), 1);
        setenv("TMPDIR", (root.path() + "/tmp").c_str(), 1);
    }

    void TearDown() override
    {
        for (const Previous& p : previous) {
            if (p.had) setenv(p.name.c_str(), p.value.c_str(), 1);
            else unsetenv(p.name.c_str());
        }
        EditorFixture::TearDown();
    }

    DiskState crashState(const std::string& journalPath)
    {
        DiskState state;
        for (const char* name : {"Map.cfg", "TileMap.mpt", "ColMap.mpc"}) state[mapFile(name)] = fileBytes(name);
        state[journalPath] = bytesOf(journalPath);
        return state;
    }

    static void restore(const DiskState& state)
    {
        for (const auto& [path, bytes] : state) ASSERT_TRUE(writeWholeFile(path, bytes)) << path;
    }

    // The fingerprint of the map folder's files as they are on the disk.
    MapFingerprint diskFingerprint()
    {
        MapFingerprint fingerprint;
        int error = 0;
        EXPECT_TRUE(takeMapFingerprint(mapDirectory, {MapConfigFileName, "TileMap.mpt", "ColMap.mpc"}, fingerprint,
                                       error));
        return fingerprint;
    }

    struct Previous {
        std::string name, value;
        bool had;
    };
    std::vector<Previous> previous;
};

// A step that paints cell of layer 0 from before to after.
Bytes doneRecord(int cell, int before, int after)
{
    EditStep step;
    step.kind = StepKind::TileStroke;
    step.cells.push_back({0, cell, static_cast<std::int16_t>(before), static_cast<std::int16_t>(after)});
    return sessionRecordBytes(SessionRecordKind::Done, encodeStep(step));
}

} // namespace

// Ctrl+S while the button is held: the stroke painted so far is a step of the save, and what is painted after
// it, and every later edit, comes back after a crash.
TEST_F(EditorJournal, ASaveWhileTheButtonIsHeldLosesNoLaterEditToACrash)
{
    EditorScreen* editor = standardEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    editor->selectedTile = 9;
    tickAtCell(editor, 1, 1);
    editor->onMouse(LeftDown, mouse_x, mouse_y);
    tickAtCell(editor, 1, 1);
    tickAtCell(editor, 2, 1);
    editor->saveAndGoOn();
    tickAtCell(editor, 3, 1);
    tickAtCell(editor, 4, 1);
    editor->onMouse(LeftUp, mouse_x, mouse_y);
    for (int x = 1; x <= 4; ++x) {
        editor->onMouse(LeftDown, viewX(x * 16 + 8), 3 * 16 + 8);
        tickAtCell(editor, x, 3);
        editor->onMouse(LeftUp, mouse_x, mouse_y);
    }
    ASSERT_TRUE(editor->undo());
    DiskState killed = crashState(editor->session.journal.path);
    delete editor;
    restore(killed);

    editor = newEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    EXPECT_EQ(editor->session.openNotice.find("did not fit"), std::string::npos) << editor->session.openNotice;
    EXPECT_NE(editor->session.openNotice.find("Recovered 6 edits"), std::string::npos) << editor->session.openNotice;
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(cell(editor, 0, x, 1), 9) << "the held stroke's cell " << x;
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(cell(editor, 0, x, 3), 9) << "a later stroke's cell " << x;
    EXPECT_EQ(cell(editor, 0, 4, 3), 0) << "the undone stroke";
    delete editor;
}

// Records after one that does not fit the map are not dropped: the whole journal is kept in a recovery folder,
// named, and the session goes on journaling after the records that were replayed.
TEST_F(EditorJournal, ARecordThatDoesNotFitKeepsTheWholeJournalAside)
{
    writeSheet(16, 16);
    writeConfig("Name = Test\nWidth = 64\nHeight = 32\n");
    delete newEditor();
    SessionJournal planted;
    JournalOpening opening;
    openSessionJournal(planted, mapDirectory, diskFingerprint(), opening);
    for (const Bytes& record : {doneRecord(1, 0, 9), doneRecord(2, 7, 9), doneRecord(3, 0, 9)})
        ASSERT_TRUE(appendJournalRecord(planted, record.data(), record.size(), 0));
    closeSessionJournal(planted);
    Bytes whole = bytesOf(planted.path);

    EditorScreen* editor = newEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    const std::string& notice = editor->session.openNotice;
    EXPECT_NE(notice.find("Recovered 1 edits"), std::string::npos) << notice;
    EXPECT_NE(notice.find("2 records after them did not fit"), std::string::npos) << notice;
    std::string marker = "the whole journal is kept in ";
    std::size_t at = notice.find(marker);
    ASSERT_NE(at, std::string::npos) << notice;
    std::string kept = notice.substr(at + marker.size(), notice.find('\n', at) - at - marker.size());
    EXPECT_EQ(kept.rfind(root.path() + "/home/.local/state/mapeditor/recovery/Map1-", 0), 0u) << kept;
    EXPECT_EQ(bytesOf(kept), whole) << "every byte of the journal, the records left out too";
    EXPECT_EQ(cell(editor, 0, 1, 0), 9);
    EXPECT_EQ(cell(editor, 0, 3, 0), 0);

    // what comes next is replayed after the first record, not stopped by the two that did not fit
    editor->selectedTile = 9;
    editor->onMouse(LeftDown, viewX(5 * 16 + 8), 8);
    tickAtCell(editor, 5, 0);
    editor->onMouse(LeftUp, mouse_x, mouse_y);
    DiskState killed = crashState(editor->session.journal.path);
    delete editor;
    restore(killed);
    editor = newEditor();
    EXPECT_NE(editor->session.openNotice.find("Recovered 2 edits"), std::string::npos) << editor->session.openNotice;
    EXPECT_EQ(cell(editor, 0, 1, 0), 9);
    EXPECT_EQ(cell(editor, 0, 5, 0), 9);
    delete editor;
}

// A crash after a save's renames, before its journal started afresh: the journal holds the session's steps and
// the save's mark. The next start says nothing is lost and removes it, rather than setting it aside.
TEST_F(EditorJournal, AJournalCutOffJustAfterItsSaveIsRecognisedAndRemoved)
{
    EditorScreen* editor = standardEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    editor->selectedTile = 9;
    editor->onMouse(LeftDown, viewX(2 * 16 + 8), 8);
    tickAtCell(editor, 2, 0);
    editor->onMouse(LeftUp, mouse_x, mouse_y);
    std::string path = editor->session.journal.path;
    Bytes before = bytesOf(path);

    // the journal as the save's mark left it, taken as the save renames the files
    Bytes atRenames;
    auto takeJournal = [&](const MapFingerprint& saved) {
        markJournalSaved(editor->session.journal, saved);
        atRenames = bytesOf(path);
    };
    MapSaveReport report = saveEditorMaps(mapDirectory, *editor->session.tiles, *editor->session.collision, &editor->session.opened, {},
                                          takeJournal);
    ASSERT_TRUE(report.files[0].saved && report.files[1].saved);
    EXPECT_GT(atRenames.size(), before.size()) << "the mark went into the journal";
    DiskState killed = crashState(path);
    killed[path] = atRenames;
    delete editor;
    restore(killed);

    editor = newEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    const std::string& notice = editor->session.openNotice;
    EXPECT_NE(notice.find("The session journal " + path + " was of a session that was saved"), std::string::npos)
        << notice;
    EXPECT_NE(notice.find("nothing is lost"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("moved aside"), std::string::npos) << notice;
    EXPECT_EQ(cell(editor, 0, 2, 0), 9);
    EXPECT_FALSE(hasUnsavedEdits(editor->session));
    std::string sessions = root.path() + "/state/mapeditor/sessions";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sessions)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{path}) << "a fresh journal alone, nothing set aside";
    delete editor;
}

// The fingerprint a save announces before its renames is the one the next start takes of the saved files.
TEST_F(EditorJournal, TheFingerprintGivenBeforeTheRenamesIsThatOfTheSavedFiles)
{
    EditorScreen* editor = standardEditor();
    ASSERT_NE(editor->session.tiles, nullptr);
    editor->session.tiles->layers[1][5] = 77;
    MapFingerprint announced;
    int calls = 0;
    saveEditorMaps(mapDirectory, *editor->session.tiles, *editor->session.collision, &editor->session.opened, {},
                   [&](const MapFingerprint& saved) { announced = saved, ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sameFingerprint(announced, diskFingerprint()));
    EXPECT_FALSE(sameFingerprint(announced, openedFingerprint(editor->session.opened))) << "the files did change";
    delete editor;
}
