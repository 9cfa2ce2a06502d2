// Input while the map is being saved: the editor's own main loop runs on a 4096 x 4096 map holding 1,000,000
// shapes while a second thread feeds its event queue 1,000 key actions a second for 2 s (choosing a layer,
// switching the snap), with a segment drawn and Ctrl+S pressed 0.1 s in. Each action's lag is the time from when
// it was due to when the editor took it from the queue; a turn's figure is its most behind. Three kinds of turn
// take turns on the same editor: the save on its own thread, the save at the key as it was before (the thread
// off), and the floor, the same feed with the segment and no Ctrl+S. A save still running when the feed ends is
// waited for before the next turn. It needs a real 800x600 window (run it under Xvfb).
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/EventQueue.h"
#include "bench/BenchReport.h"
#include "bench/editor/EditorBench.h"
#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorScreen.h"
#include "editor/MapSession.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MapTiles = 4096;
constexpr int MapPixels = MapTiles * 16;
constexpr int ShapeCount = 1000000;
constexpr int ActionsPerSecond = 1000;
constexpr int FeedMilliseconds = 2000;
constexpr int SaveAtAction = 100;
constexpr int Rounds = 3;
constexpr double MostBehindGoal = 0.1;

// Appends a shape on points of its own; addSegment's duplicate search would make building 1,000,000 quadratic.
void appendShape(CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    int a = static_cast<int>(map.points.size());
    map.points.push_back({x1, y1});
    if (!isMarkerKind(kind)) map.points.push_back({x2, y2});
    CollisionShape shape{kind, a, isMarkerKind(kind) ? 0 : a + 1, 0, 0, {0, 0}, 0};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
}

// 1,000,000 shapes anywhere on the map.
void buildMap(CollisionMap& map)
{
    const int kinds[] = {Cl, Pl, Dr, Kl, Cl, Pl, LG, RG};
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> anywhere(0, MapPixels - 64);
    for (int i = 0; i < ShapeCount; ++i) {
        const int x = anywhere(random), y = anywhere(random);
        appendShape(map, kinds[i % 8], x, y, x + 10 + i % 29, y + 5 + i % 23);
    }
}

// Every tile of every layer painted, so that the tile file is as big as it gets.
void paintEverywhere(TileMap& map)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < map.width * map.height; ++i) map.layers[layer][i] = static_cast<std::int16_t>(1 + (i + layer) % 7);
    }
}

// When each event was taken from the queue, in the order taken, which is the order fed.
std::vector<Clock::time_point> handledAt;
KeyHandler editorKeys[256];

Screen* timedKey(Screen* owner, bool released, int scancode)
{
    handledAt.push_back(Clock::now());
    KeyHandler own = editorKeys[scancode | (released ? 0x80 : 0)];
    return own ? own(owner, released, scancode) : owner;
}

// The editor, noting when each key reaches it; it stays when Esc closes it, to be run again. Ctrl+S goes to the
// editor's own binding, untimed.
class TimedEditor : public EditorScreen {
public:
    TimedEditor(const std::string& mapDirectory, const std::string& sheetPath) : EditorScreen(mapDirectory, sheetPath)
    {
        deleteOnPop = false;
        for (int i = 0; i < 256; ++i) {
            editorKeys[i] = keyHandlers[i];
            keyHandlers[i] = timedKey;
        }
    }
};

InputEvent keyEvent(int scancode, unsigned shifts = 0)
{
    return InputEvent{KeyChange, static_cast<std::int16_t>(scancode), static_cast<std::uint8_t>(shifts), 0, 0};
}

InputEvent mouseEvent(EventCode code, int x, int y)
{
    return InputEvent{code, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The k-th timed action: a layer key and the snap keys, pressed and let go.
InputEvent action(int k)
{
    switch (k % 6) {
    case 0: return keyEvent(KEY_8);
    case 1: return keyEvent(KEY_8 | 0x80);
    case 2: return keyEvent(KEY_S);
    case 3: return keyEvent(KEY_S | 0x80);
    case 4: return keyEvent(KEY_A);
    default: return keyEvent(KEY_A | 0x80);
    }
}

// Feeds every action when it is due, a segment and (withSave) Ctrl+S before action SaveAtAction, then Esc.
std::vector<Clock::time_point> feed(Clock::time_point start, bool withSave, int round)
{
    const int count = ActionsPerSecond * FeedMilliseconds / 1000;
    std::vector<Clock::time_point> due(count);
    for (int k = 0; k < count; ++k) {
        due[k] = start + std::chrono::nanoseconds(static_cast<long long>(k) * 1000000000LL / ActionsPerSecond);
        std::this_thread::sleep_until(due[k]);
        if (k == SaveAtAction) {
            // an edit first, so that the save has something to write
            const int x = PanelWidth + 40 + round * 7 % 300, y = 40 + round * 5 % 200;
            pushEvent(mouseEvent(LeftDown, x, y));
            pushEvent(mouseEvent(LeftUp, x + 30, y + 11));
            if (withSave) pushEvent(keyEvent(KEY_S, KB_CTRL_FLAG));
        }
        pushEvent(action(k));
    }
    pushEvent(keyEvent(KEY_ESC));
    return due;
}

// How far behind the feed's actions were taken, at most; negative when an action was lost.
double runFeed(Application& application, TimedEditor& editor, bool withSave, int round)
{
    handledAt.clear();
    handledAt.reserve(ActionsPerSecond * FeedMilliseconds / 1000 + 16);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
    std::vector<Clock::time_point> due;
    std::thread feeder([&] { due = feed(start, withSave, round); });
    application.run(&editor);
    feeder.join();
    if (handledAt.size() != due.size() + 1) return -1;
    double most = 0;
    for (std::size_t k = 0; k < due.size(); ++k)
        most = std::max(most, std::chrono::duration<double>(handledAt[k] - due[k]).count());
    return most;
}

std::string shownMilliseconds(const Spread& s)
{
    return shown("%.1f", s.min * 1e3) + shown(" / %.1f", s.median * 1e3) + shown(" / %.1f ms", s.max * 1e3);
}

}  // namespace

int main()
{
    const char* figure = "input during a save of 4096 x 4096 with 1,000,000 shapes: most behind";
    if (!openBenchWindow(figure)) return 1;
    install_keyboard();
    install_timer();
    install_mouse();
    Application application;
    char pattern[] = "/tmp/bench-save-lag-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, MapTiles, MapTiles)) return 1;
    const std::string root = pattern;
    TimedEditor* editor = new TimedEditor(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->session.tiles || !editor->tileSets[0]) return 1;
    paintEverywhere(*editor->session.tiles);
    buildMap(*editor->session.collision);
    followMap(editor->session.shapeIndex, *editor->session.collision);
    editor->selectLayer(TileLayers);

    // the turns: on its own thread, at the key, no save; in another order each round
    enum Turn { OwnThread, AtTheKey, NoSave };
    std::vector<double> turns[3];
    bool whole = true;
    int made = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const Turn turn = static_cast<Turn>((k + round) % 3);
            editor->backgroundSaveBytes = turn == AtTheKey ? SIZE_MAX : BackgroundSaveBytes;
            const double most = runFeed(application, *editor, turn != NoSave, made++);
            SaveOutcome outcome = awaitMapSessionSave(editor->session);
            whole = whole && most >= 0 && outcome.failure.empty();
            turns[turn].push_back(most);
        }
    }
    const Spread most = spreadOf(turns[OwnThread]);
    reportRow(figure, whole ? shownMilliseconds(most).c_str() : "actions were lost or a save failed", "<= 100 ms",
              whole && most.max <= MostBehindGoal);
    reportNote("step: the same save at the key, as before", shownMilliseconds(spreadOf(turns[AtTheKey])).c_str(),
               "before, no goal");
    reportNote("step: the same feed without the save", shownMilliseconds(spreadOf(turns[NoSave])).c_str(),
               "floor, no goal");
    // the editor is not deleted: its destructor would save the map only to throw it away
    std::filesystem::remove_all(root);
    return 0;
}
END_OF_MAIN()
