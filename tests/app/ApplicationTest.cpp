// The main loop and the screen stack, driven by hand: ticks are set on tickCount, events pushed on the queue.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/EndSignals.h"

namespace {

// Runs the application's loop with scripted screens and compares the exact order of what they were
// asked. Each test queues events and sets a tick distance, then calls run, which returns once the
// stack is empty, so a test needs something that returns null: a bound key, a callback or an
// ending signal. Screens, key handlers and destructors append to this one journal, which makes
// order across screens visible. The tick counters, event queue and journal are globals shared by
// the tests, so the fixture resets them first.
std::vector<std::string> journal;

// A screen whose reactions are set by each test; it writes what it is asked into the journal.
class ScriptedScreen : public Screen {
public:
    // The flag behind deleted must outlive the screen, since the destructor writes through it.
    explicit ScriptedScreen(std::string name, bool* deleted = nullptr) : name(std::move(name)), deleted(deleted) {}
    ~ScriptedScreen() override
    {
        // Journalled from the destructor, so a deletion shows up in order with the calls around
        // it.
        journal.push_back(name + " deleted");
        if (deleted) *deleted = true;
    }
    Screen* update() override
    {
        journal.push_back(name + " update");
        // Without a callback the screen returns itself, which leaves it current; a callback can
        // return another screen to open it or null to close this one.
        return onUpdate ? onUpdate() : this;
    }
    bool draw(BITMAP*) override
    {
        journal.push_back(name + " draw");
        // The hook runs inside drawing, so a key pushed here is only taken on the loop's next
        // pass, after one complete pass has been journalled.
        if (onDraw) onDraw();
        return true;
    }
    Screen* onMouse(EventCode code, int x, int y) override
    {
        // The event code is written as its number, so the expected journals show LeftDown as 1,
        // RightDown as 2 and LeftUp as 4.
        journal.push_back(name + " mouse " + std::to_string(code) + " at " + std::to_string(x) + "," + std::to_string(y));
        return onMouseEvent ? onMouseEvent() : this;
    }
    Screen* onWheel(int notches, unsigned shifts, int x, int y) override
    {
        journal.push_back(name + " wheel " + std::to_string(notches) + " shifts " + std::to_string(shifts) + " at " +
                          std::to_string(x) + "," + std::to_string(y));
        return this;
    }
    Screen* onWheelTilt(int notches, unsigned, int x, int y) override
    {
        journal.push_back(name + " tilt " + std::to_string(notches) + " at " + std::to_string(x) + "," + std::to_string(y));
        return this;
    }

    std::string name;
    bool* deleted;
    std::function<Screen*()> onUpdate;
    std::function<void()> onDraw;
    std::function<Screen*()> onMouseEvent;
};

// An Application whose timer is the test itself.
class HandTickedApplication : public Application {
public:
    // Stays -1 until startTicking is called, so a test can tell that ticking never began.
    int tickingStartedWith = -1;

protected:
    // Records the interval and starts no timer, so the number of pending ticks is exactly what the
    // test stored.
    void startTicking(int interval) override { tickingStartedWith = interval; }
};

// Key handler that closes its screen by returning null; most tests bind it to Esc as their way out
// of run.
Screen* closeOwner(Screen*, bool, int)
{
    journal.push_back("close key");
    return nullptr;
}

// The scancode arrives without its release bit: a queued KEY_A | 0x80 is noted as "release" with
// KEY_A's own number.
Screen* noteKey(Screen* owner, bool released, int scancode)
{
    journal.push_back(std::string(released ? "release " : "press ") + std::to_string(scancode));
    return owner;
}

// Reads the shift state from the screen, not from an argument, so it shows what eventShifts held
// while the handler ran.
Screen* noteShifts(Screen* owner, bool, int scancode)
{
    journal.push_back("key " + std::to_string(scancode) + " shifts " + std::to_string(owner->eventShifts));
    return owner;
}

// Queues a key change; a release is passed as the scancode with 0x80 set.
void pushKey(int scancode, std::uint8_t shifts = 0)
{
    pushEvent(InputEvent{KeyChange, static_cast<std::int16_t>(scancode), shifts, 0, 0});
}

Screen* noteCtrlKey(Screen* owner, bool, int scancode)
{
    journal.push_back("ctrl " + std::to_string(scancode));
    return owner;
}

void pushMouse(EventCode code, int x = 0, int y = 0)
{
    pushEvent(InputEvent{code, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
}

// Puts the tick counter n ahead of what has been processed. It sets the distance and does not add
// to an earlier one: a second call replaces the first.
void addPendingTicks(int n)
{
    // The sum is made unsigned because signed overflow is undefined; with ticksProcessed at
    // INT32_MAX and n = 3 the counter becomes INT32_MIN + 2.
    tickCount.store(static_cast<std::int32_t>(static_cast<std::uint32_t>(ticksProcessed) + n));
}

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        createEventQueue();
        // A test can end with input its screens never saw, so the queue is drained before the next
        // one.
        while (popEvent().code != NoEvent) {}
        journal.clear();
        // Levels the counter with ticksProcessed, whatever value the last test left there, so that
        // each test starts with no tick pending.
        tickCount.store(ticksProcessed);
        mouse_x = 0;
        mouse_y = 0;
        // Allegro's screen is null until a graphics mode is set; a small memory bitmap takes its
        // place and is kept for the tests that follow.
        if (!screen) screen = create_bitmap(8, 8);
    }
};

}  // namespace

TEST_F(ApplicationTest, RunWithoutAScreenReturnsAtOnce)
{
    HandTickedApplication app;
    EXPECT_TRUE(app.run(nullptr));
    EXPECT_EQ(app.tickingStartedWith, -1);
    EXPECT_EQ(app.current, nullptr);
}

TEST_F(ApplicationTest, ChangeScreenKeepsPushesAndPops)
{
    bool lowerDeleted = false, upperDeleted = false;
    auto* lower = new ScriptedScreen("lower", &lowerDeleted);
    auto* upper = new ScriptedScreen("upper", &upperDeleted);
    HandTickedApplication app;
    // run is not used here, so the test sets up by hand the state changeScreen works on: the
    // screen on top of the stack is also the current one.
    app.stack.push(lower);
    app.current = lower;

    app.changeScreen(lower);
    EXPECT_EQ(app.current, lower);
    app.changeScreen(upper);
    EXPECT_EQ(app.current, upper);
    EXPECT_EQ(app.stack.top(), upper);

    // With deleteOnPop off, the pop hands the screen back alive, and the test has to delete it
    // itself at the end.
    upper->deleteOnPop = false;
    app.changeScreen(nullptr);
    EXPECT_FALSE(upperDeleted);
    EXPECT_EQ(app.current, lower);

    app.changeScreen(nullptr);
    EXPECT_TRUE(lowerDeleted);
    EXPECT_EQ(app.current, nullptr);
    EXPECT_TRUE(app.stack.empty());
    delete upper;
}

TEST_F(ApplicationTest, PendingTicksRunBeforeEventsAndDrawing)
{
    auto* only = new ScriptedScreen("s");
    only->keyHandlers[KEY_ESC] = closeOwner;
    // Esc is queued only by the first draw, so the journal holds one full pass: three updates, the
    // click, the draw, and then the close on the next pass.
    only->onDraw = [] { pushKey(KEY_ESC); };
    addPendingTicks(3);
    pushMouse(LeftDown, 300, 40);

    HandTickedApplication app;
    EXPECT_TRUE(app.run(only));
    EXPECT_EQ(app.tickingStartedWith, 10);
    EXPECT_EQ(journal, (std::vector<std::string>{"s update", "s update", "s update", "s mouse 1 at 300,40", "s draw",
                                                 "close key", "s deleted"}));
}

// A press and its release handled in one pass each reach the screen where they happened, wherever the pointer
// has gone since: a quick drag keeps its start.
TEST_F(ApplicationTest, MouseEventsKeepThePositionOfTheirMoment)
{
    auto* only = new ScriptedScreen("s");
    only->keyHandlers[KEY_ESC] = closeOwner;
    // The pointer is put away from every queued position, so a screen given the live pointer would
    // journal 700,500.
    mouse_x = 700;
    mouse_y = 500;
    pushMouse(LeftDown, 300, 40);
    pushMouse(LeftUp, 420, 95);
    pushMouse(RightDown, 0, 599);
    pushKey(KEY_ESC);
    HandTickedApplication app;
    app.run(only);
    EXPECT_EQ(journal, (std::vector<std::string>{"s mouse 1 at 300,40", "s mouse 4 at 420,95", "s mouse 2 at 0,599",
                                                 "close key", "s deleted"}));
}

// A SIGTERM while a dialog is open: the events already queued are handled, then every screen is closed as if it
// had returned null, top first, and nothing more is drawn.
TEST_F(ApplicationTest, AnEndingSignalClosesEveryScreenAfterTheQueuedInput)
{
    // An assertion, not an expectation: without the handlers the raise below would end the whole
    // test program.
    ASSERT_TRUE(installEndHandlers(readStartingSignals()));
    endRequested.store(false);
    bool keptDeleted = false;
    auto* base = new ScriptedScreen("base");
    auto* kept = new ScriptedScreen("kept", &keptDeleted);
    auto* dialog = new ScriptedScreen("dialog");
    kept->deleteOnPop = false;
    // Two ticks build the stack: the first update opens kept over base, the second opens dialog
    // over kept.
    base->onUpdate = [kept] { return kept; };
    kept->onUpdate = [dialog] { return dialog; };
    dialog->onMouseEvent = [dialog]() -> Screen* {
        // raise returns only after the handler has run, so the request is already made while
        // LeftUp is still waiting in the queue.
        raise(SIGTERM);
        return dialog;
    };
    addPendingTicks(2);
    pushMouse(LeftDown, 10, 20);
    pushMouse(LeftUp, 30, 40);
    HandTickedApplication app;
    EXPECT_TRUE(app.run(base));
    EXPECT_EQ(journal, (std::vector<std::string>{"base update", "kept update", "dialog mouse 1 at 10,20",
                                                 "dialog mouse 4 at 30,40", "dialog deleted", "base deleted"}));
    // kept is popped without being deleted, which is why the journal goes from dialog straight to
    // base.
    EXPECT_FALSE(keptDeleted);
    EXPECT_TRUE(app.stack.empty());
    delete kept;
    // The flag and the signal handler belong to the process and would otherwise carry over into
    // later tests.
    endRequested.store(false);
    signal(SIGTERM, SIG_DFL);
}

TEST_F(ApplicationTest, AnUpdateThatEmptiesTheStackStopsTheLoop)
{
    auto* only = new ScriptedScreen("s");
    // Closes the screen on the first of five ticks; the other four and the queued click must not
    // reach it once it is deleted.
    only->onUpdate = [] { return nullptr; };
    addPendingTicks(5);
    pushMouse(LeftDown);
    HandTickedApplication app;
    app.run(only);
    EXPECT_EQ(journal, (std::vector<std::string>{"s update", "s deleted"}));
    EXPECT_TRUE(ticksPending()) << "the remaining ticks are left alone";
}

TEST_F(ApplicationTest, EachEventGoesToTheScreenCurrentWhenItIsTaken)
{
    auto* base = new ScriptedScreen("base");
    auto* dialog = new ScriptedScreen("dialog");
    bool opened = false;
    base->onMouseEvent = [base, dialog, &opened]() -> Screen* {
        // The dialog is deleted when it closes, so base may return it only once; the later LeftUp
        // must find opened set and keep base current.
        if (opened) return base;
        opened = true;
        return dialog;
    };
    dialog->onMouseEvent = [] { return nullptr; };
    base->keyHandlers[KEY_ESC] = closeOwner;
    pushMouse(LeftDown);
    pushMouse(RightDown);
    pushMouse(LeftUp);
    pushKey(KEY_ESC);

    HandTickedApplication app;
    app.run(base);
    EXPECT_EQ(journal, (std::vector<std::string>{"base mouse 1 at 0,0", "dialog mouse 2 at 0,0", "dialog deleted",
                                                 "base mouse 4 at 0,0", "close key", "base deleted"}));
}

TEST_F(ApplicationTest, KeyReleasesReachTheEntryWithTheReleaseBit)
{
    auto* only = new ScriptedScreen("s");
    // Only the release entry of KEY_A is bound, so its press leaves no trace, and neither does the
    // unbound KEY_B.
    only->keyHandlers[KEY_A + 128] = noteKey;
    only->keyHandlers[KEY_ESC] = closeOwner;
    pushKey(KEY_A);
    pushKey(KEY_A | 0x80);
    pushKey(KEY_B);
    pushKey(KEY_ESC);
    HandTickedApplication app;
    app.run(only);
    EXPECT_EQ(journal, (std::vector<std::string>{"release " + std::to_string(KEY_A), "close key", "s deleted"}));
}

// With Ctrl held a key with a Ctrl binding runs it alone, its release nothing; a key without one runs its own.
TEST_F(ApplicationTest, AKeyWithCtrlHeldRunsOnlyItsCtrlBindingIfItHasOne)
{
    auto* only = new ScriptedScreen("s");
    // int{} gives the list one element type, as KEY_Z | 0x80 is already an int. Z's release is
    // bound too, so its absence from the journal shows that Ctrl suppressed it.
    for (int scancode : {int{KEY_Z}, KEY_Z | 0x80, int{KEY_X}}) only->keyHandlers[scancode] = noteKey;
    only->ctrlKeyHandlers[KEY_Z] = noteCtrlKey;
    only->keyHandlers[KEY_ESC] = closeOwner;
    pushKey(KEY_Z, KB_CTRL_FLAG);
    pushKey(KEY_Z | 0x80, KB_CTRL_FLAG);
    pushKey(KEY_X, KB_CTRL_FLAG);
    // Shift alone does not select the Ctrl binding, so this press runs Z's plain handler.
    pushKey(KEY_Z, KB_SHIFT_FLAG);
    pushKey(KEY_ESC, KB_CTRL_FLAG);
    HandTickedApplication app;
    app.run(only);
    const std::string z = std::to_string(KEY_Z);
    EXPECT_EQ(journal, (std::vector<std::string>{"ctrl " + z, "press " + std::to_string(KEY_X), "press " + z,
                                                 "close key", "s deleted"}));
}

// A key's handler sees the shift state queued with its own event; a wheel turn reaches onWheel whole.
TEST_F(ApplicationTest, ShiftStatesReachKeyHandlersAndWheelTurnsOnWheel)
{
    auto* only = new ScriptedScreen("s");
    only->keyHandlers[KEY_RIGHT] = noteShifts;
    only->keyHandlers[KEY_ESC] = closeOwner;
    pushEvent(InputEvent{KeyChange, KEY_RIGHT, KB_SHIFT_FLAG, 0, 0});
    pushEvent(InputEvent{KeyChange, KEY_RIGHT, 0, 0, 0});
    // The second field carries the signed notch count here, where a key event has its scancode;
    // one event of -2 must give one call with -2, not two calls.
    pushEvent(InputEvent{WheelTurn, -2, KB_SHIFT_FLAG, 300, 40});
    pushEvent(InputEvent{WheelTilt, 1, 0, 310, 50});
    pushKey(KEY_ESC);
    HandTickedApplication app;
    app.run(only);
    const std::string right = std::to_string(KEY_RIGHT), shift = std::to_string(KB_SHIFT_FLAG);
    EXPECT_EQ(journal, (std::vector<std::string>{"key " + right + " shifts " + shift, "key " + right + " shifts 0",
                                                 "s wheel -2 shifts " + shift + " at 300,40", "s tilt 1 at 310,50",
                                                 "close key",
                                                 "s deleted"}));
}

TEST_F(ApplicationTest, TicksAcrossTheCounterWrapAreAllWorkedOff)
{
    // The three ticks are INT32_MAX, INT32_MIN and INT32_MIN + 1; a plain signed comparison would
    // see the counter as far behind and run none.
    ticksProcessed = INT32_MAX - 1;
    tickCount.store(INT32_MIN + 1);  // three ticks later, past the wrap
    auto* only = new ScriptedScreen("s");
    only->keyHandlers[KEY_ESC] = closeOwner;
    only->onDraw = [] { pushKey(KEY_ESC); };
    HandTickedApplication app;
    app.run(only);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "s update"), 3);
    EXPECT_EQ(ticksProcessed, INT32_MIN + 1);
    EXPECT_FALSE(ticksPending());
}

TEST(TicksPending, IsTrueExactlyWhileTicksAreUnprocessed)
{
    // Pending depends on the wrapped distance from processed to ticks. From INT32_MAX - 10 to
    // INT32_MIN + 10 it is 21, so pending, while 5 against 6 gives -1, so not; testing only for
    // inequality would get that case wrong.
    struct Case {
        const char* name;
        std::int32_t ticks, processed;
        bool pending;
    } cases[] = {
        {"none", 5, 5, false},
        {"one", 6, 5, true},
        {"processed ahead", 5, 6, false},
        {"at the wrap", INT32_MIN, INT32_MAX, true},
        {"after the wrap", INT32_MIN + 10, INT32_MAX - 10, true},
        {"caught up after the wrap", INT32_MIN + 3, INT32_MIN + 3, false},
    };
    std::int32_t savedProcessed = ticksProcessed;
    for (const Case& c : cases) {
        tickCount.store(c.ticks);
        ticksProcessed = c.processed;
        EXPECT_EQ(ticksPending(), c.pending) << c.name;
    }
    // This test runs without the fixture, so it puts the counters back itself and leaves them
    // level.
    ticksProcessed = savedProcessed;
    tickCount.store(savedProcessed);
}
