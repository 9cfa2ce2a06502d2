// Input that keeps coming is worked off as it comes: the editor's own main loop runs on a 4096 x 4096 map holding
// 1,000,000 shapes (500 in the view) while a second thread feeds its event queue 5,000 mouse and key actions a
// second for 10 s, as the library's input callbacks would: choosing a layer, dragging out a segment, deleting it
// with a right click, switching the snap. Each action's lag is the time from when it was due to when the editor
// took it from the queue. The floor is the same feed on the map of those 500 shapes alone, in turns with it. It
// needs a real 800x600 window (run it under Xvfb).
#include <allegro.h>

#include <algorithm>
#include <chrono>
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MapTiles = 4096;
constexpr int MapPixels = MapTiles * 16;
constexpr int ShapeCount = 1000000;
constexpr int ShapesInView = 500;
constexpr int ActionsPerSecond = 5000;
constexpr int FeedSeconds = 10;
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

const int Kinds[] = {Cl, Pl, Dr, Kl, Cl, Pl, LG, RG};

// The whole map with ShapesInView shapes in the view spread through its list, or (inViewOnly) those alone.
void buildMap(CollisionMap& map, bool inViewOnly)
{
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> anywhere(0, MapPixels - 64);
    const int every = ShapeCount / ShapesInView;
    for (int i = 0; i < ShapeCount; ++i) {
        const int kind = Kinds[i % 8];
        if (i % every == 0) {
            const int shown = i / every;
            const int x = 8 + (shown * 37) % (MapViewWidth - 48), y = 8 + (shown * 53 / 7) % (WindowHeight - 48);
            appendShape(map, kind, x, y, x + 10 + shown % 29, y + 5 + shown % 23);
            continue;
        }
        int x, y;
        do {
            x = anywhere(random), y = anywhere(random);
        } while (x < MapViewWidth + 64 && y < WindowHeight + 64);
        if (!inViewOnly) appendShape(map, kind, x, y, x + 10 + i % 29, y + 5 + i % 23);
    }
}

// When each event was taken from the queue, in the order taken, which is the order fed.
std::vector<Clock::time_point> handledAt;

// The editor's own key handlers, which the timed ones pass each key to.
KeyHandler editorKeys[256];

Screen* timedKey(Screen* owner, bool released, int scancode)
{
    handledAt.push_back(Clock::now());
    KeyHandler own = editorKeys[scancode | (released ? 0x80 : 0)];
    return own ? own(owner, released, scancode) : owner;
}

// The editor, noting when each event reaches it; it stays when Esc closes it, to be run again.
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
    Screen* onMouse(EventCode code, int x, int y) override
    {
        handledAt.push_back(Clock::now());
        return EditorScreen::onMouse(code, x, y);
    }
    bool draw(BITMAP* backBuffer) override
    {
        ++framesDrawn;
        return EditorScreen::draw(backBuffer);
    }
    std::size_t framesDrawn = 0;
};

InputEvent keyEvent(int scancode)
{
    return InputEvent{KeyChange, static_cast<std::int16_t>(scancode), 0, 0, 0};
}

InputEvent mouseEvent(EventCode code, int x, int y)
{
    return InputEvent{code, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The k-th action of the feed: ten actions make a round of the editor's work at one place of the view.
InputEvent action(int k)
{
    const int place = k / 10;
    const int x = PanelWidth + 20 + (place * 37) % (MapViewWidth - 60), y = 20 + (place * 53) % (WindowHeight - 60);
    switch (k % 10) {
    case 0: return keyEvent(KEY_8);  // layer Dr
    case 1: return keyEvent(KEY_8 | 0x80);
    case 2: return mouseEvent(LeftDown, x, y);
    case 3: return mouseEvent(LeftUp, x + 24, y + 9);
    case 4: return mouseEvent(RightDown, x + 12, y + 5);
    case 5: return mouseEvent(RightUp, x + 12, y + 5);
    case 6: return keyEvent(KEY_S);  // snap x to the grid
    case 7: return keyEvent(KEY_S | 0x80);
    case 8: return keyEvent(KEY_A);  // and back to none
    default: return keyEvent(KEY_A | 0x80);
    }
}

// Feeds every action when it is due, then Esc; returns when each was due.
std::vector<Clock::time_point> feed(Clock::time_point start)
{
    const int count = ActionsPerSecond * FeedSeconds;
    std::vector<Clock::time_point> due(count);
    for (int k = 0; k < count; ++k) {
        due[k] = start + std::chrono::nanoseconds(static_cast<long long>(k) * 1000000000LL / ActionsPerSecond);
        std::this_thread::sleep_until(due[k]);
        pushEvent(action(k));
    }
    pushEvent(keyEvent(KEY_ESC));
    return due;
}

struct FeedResult {
    double mostBehind = 0;
    double meanBehind = 0;
    bool whole = false;  // every action was handled
    double framesPerSecond = 0;
};

// One feed of 10 s to the editor, run by the Application's own loop until the Esc that ends it.
FeedResult runFeed(Application& application, TimedEditor& editor)
{
    handledAt.clear();
    handledAt.reserve(ActionsPerSecond * FeedSeconds + 16);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
    std::vector<Clock::time_point> due;
    std::thread feeder([&] { due = feed(start); });
    const std::size_t framesBefore = editor.framesDrawn;
    application.run(&editor);
    feeder.join();
    FeedResult result;
    result.whole = handledAt.size() == due.size() + 1;
    double sum = 0;
    for (std::size_t k = 0; k < due.size() && k < handledAt.size(); ++k) {
        double behind = std::chrono::duration<double>(handledAt[k] - due[k]).count();
        result.mostBehind = std::max(result.mostBehind, behind);
        sum += behind;
    }
    result.meanBehind = due.empty() ? 0 : sum / static_cast<double>(due.size());
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();
    result.framesPerSecond = static_cast<double>(editor.framesDrawn - framesBefore) / ran;
    return result;
}

std::string shownMilliseconds(const Spread& s)
{
    return shown("%.1f", s.min * 1e3) + shown(" / %.1f", s.median * 1e3) + shown(" / %.1f ms", s.max * 1e3);
}

}  // namespace

int main()
{
    const char* figure = "input 5,000 actions/s for 10 s, 1,000,000 shapes: most behind";
    if (!openBenchWindow(figure)) return 1;
    install_keyboard();
    install_timer();
    install_mouse();
    Application application;
    char pattern[] = "/tmp/bench-input-lag-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, MapTiles, MapTiles)) return 1;
    const std::string root = pattern;
    TimedEditor* full = new TimedEditor(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!full->session.tiles || !full->tileSets[0]) return 1;
    paintCells(*full->session.tiles, (SCREEN_W >> 4) + 2, (SCREEN_H >> 4) + 2);
    buildMap(*full->session.collision, false);
    followMap(full->session.shapeIndex, *full->session.collision);
    // the floor's editor on a map folder of its own: one editor holds each folder's lock
    const std::string floorRoot = root + "/floor";
    if (!writeEditorData(floorRoot, MapTiles, MapTiles)) return 1;
    TimedEditor* alone = new TimedEditor(floorRoot + "/" + MapDirectory, floorRoot + "/" + TileSheetPath);
    if (!alone->session.tiles || !alone->tileSets[0]) return 1;
    paintCells(*alone->session.tiles, (SCREEN_W >> 4) + 2, (SCREEN_H >> 4) + 2);
    buildMap(*alone->session.collision, true);
    followMap(alone->session.shapeIndex, *alone->session.collision);

    std::vector<double> mostBehind, floorMostBehind, meanBehind, floorMeanBehind, fps, floorFps;
    bool whole = true;
    for (int round = 0; round < Rounds; ++round) {
        // the order swapped every round, so that neither always runs on what the other left
        for (int turn = 0; turn < 2; ++turn) {
            const bool onFull = (turn == 0) == (round % 2 == 0);
            FeedResult result = runFeed(application, onFull ? *full : *alone);
            whole = whole && result.whole;
            (onFull ? mostBehind : floorMostBehind).push_back(result.mostBehind);
            (onFull ? meanBehind : floorMeanBehind).push_back(result.meanBehind);
            (onFull ? fps : floorFps).push_back(result.framesPerSecond);
        }
    }
    const Spread most = spreadOf(mostBehind);
    reportRow(figure, whole ? shownMilliseconds(most).c_str() : "actions were lost", "<= 100 ms",
              whole && most.max <= MostBehindGoal);
    reportNote("step: the same feed on the 500 shapes alone", shownMilliseconds(spreadOf(floorMostBehind)).c_str(),
               "floor, no goal");
    reportNote("step: mean behind, 1,000,000 / 500 shapes",
               (shown("%.2f", spreadOf(meanBehind).median * 1e3) +
                shown(" / %.2f ms", spreadOf(floorMeanBehind).median * 1e3))
                   .c_str(),
               "step, no goal");
    reportNote("step: frames drawn a second meanwhile, 1,000,000 / 500",
               (shown("%.0f", spreadOf(fps).median) + shown(" / %.0f", spreadOf(floorFps).median)).c_str(),
               "step, no goal");
    // the editors are not deleted: their destructors would save 128 MB tile maps only to throw them away
    std::filesystem::remove_all(root);
    return 0;
}
END_OF_MAIN()
