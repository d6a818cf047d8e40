/*
 * Tests coroutine routines that a component starts with StartRoutine and the engine's frame loop
 * resumes. The helper coroutines write to a shared log through Line, which stamps the frame
 * number, so the expected lists state both the order and the frame of the steps. The host, a Probe
 * component, starts and stops them, while Frame or RunFrame moves the engine on by one frame.
 * Exceptions that no routine catches surface through Reports, except in RunSynchronous, which
 * drives a routine without frames and passes them to its caller.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SceneTestSupport.h"
#include "engine/loop/Time.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Log = std::vector<std::string>;

void Line(Log* log, const std::string& text) { log->push_back(text + " @" + std::to_string(Time::frameCount())); }

// Routines take what they use as parameters: a lambda's captures would die
// with the lambda object before the routine ends.
Routine Frames(Log* log, std::string name, int frames) {
    Line(log, name + " begins");
    for (int i = 0; i < frames; ++i) {
        // Each wait is matched by one resume line, so with frames = 2 the routine logs four lines;
        // with 0 it ends inside StartRoutine.
        co_await WaitForNextFrame{};
        Line(log, name + " resumes");
    }
    Line(log, name + " ends");
}

class RoutineTest : public SceneTest {
protected:
    RoutineTest() : host(AddProbe(GameObject::Create("host"), unread)) {}

    Probe* host;
};

TEST_F(RoutineTest, FirstPassRunsInsideStartThenOncePerFrame) {
    RoutineHandle handle = host->StartRoutine(Frames(&log, "r", 2));
    EXPECT_THAT(log, ElementsAre("r begins @0"));
    EXPECT_TRUE(handle.IsRunning());
    Frame();
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("r begins @0", "r resumes @1", "r resumes @2", "r ends @2"));
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(RoutineTest, NextFrameWaitStartedDuringUpdateResumesInTheFollowingFrame) {
    bool started = false;
    // The hook runs every frame, hence the flag. A routine started in the middle of frame 1 must
    // not be resumed again later in that same frame.
    host->onUpdate = [&](Probe& self) {
        if (!started) {
            started = true;
            self.StartRoutine(Frames(&log, "r", 1));
        }
    };
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("r begins @1", "r resumes @2", "r ends @2"));
}

Routine WaitSecondsThen(bool realtime, float seconds, bool* done) {
    if (realtime) {
        co_await WaitForSecondsRealtime{seconds};
    } else {
        co_await WaitForSeconds{seconds};
    }
    *done = true;
}

TEST_F(RoutineTest, TimedWaitsFollowScaledOrRealTime) {
    struct Case {
        const char* what;
        bool realtime;
        float seconds;
        float timeScale;
        int endsInFrame;  // 0: in the first pass; -1: not within 100 frames
    };
    // Frames last 0.25 s: a scaled second takes 1 / 0.25 = 4 frames, or 1 / (0.25 * 0.5) = 8 at
    // half speed, and does not pass at scale 0, where the real-time wait still takes 4. Zero and
    // negative waits do not suspend.
    const Case cases[] = {
        {"scaled 1 s", false, 1.0f, 1.0f, 4},
        {"scaled 1 s at half speed", false, 1.0f, 0.5f, 8},
        {"scaled 1 s at time scale 0", false, 1.0f, 0.0f, -1},
        {"real 1 s at time scale 0", true, 1.0f, 0.0f, 4},
        {"scaled 0 s", false, 0.0f, 1.0f, 0},
        {"scaled -1 s", false, -1.0f, 1.0f, 0},
        {"real 0 s", true, 0.0f, 0.0f, 0},
        {"real -1 s", true, -1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        Time::SetTimeScale(c.timeScale);
        bool done = false;
        // The frame count runs on from case to case, so durations are measured from here.
        const int startFrame = Time::frameCount();
        host->StartRoutine(WaitSecondsThen(c.realtime, c.seconds, &done));
        int endedIn = done ? 0 : -1;
        for (int frame = 1; frame <= 100 && endedIn < 0; ++frame) {
            engine.RunFrame(0.25f, 0.25);
            if (done) {
                endedIn = Time::frameCount() - startFrame;
            }
        }
        EXPECT_EQ(endedIn, c.endsInFrame) << c.what;
        // The scaled wait at time scale 0 is still pending and holds the address of this
        // iteration's done, so it has to be stopped before that variable goes away.
        host->StopAllRoutines();
    }
}

Routine UntilThen(const bool* condition, Log* log) {
    // The lambda copies the pointer, not the bool, so each poll reads the current value; the bool
    // must outlive the wait.
    co_await WaitUntil{[condition] { return *condition; }};
    Line(log, "condition met");
}

TEST_F(RoutineTest, ConditionIsCheckedWhenAwaitedThenOncePerFrame) {
    bool already = true;
    host->StartRoutine(UntilThen(&already, &log));
    EXPECT_THAT(log, ElementsAre("condition met @0"));

    log.clear();
    bool later = false;
    host->StartRoutine(UntilThen(&later, &log));
    Frame();
    Frame();
    // Set between frames 2 and 3, so frame 3 is the first poll to see it; frame 4 must add
    // nothing.
    later = true;
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("condition met @3"));
}

struct FakeOperation : IAsyncOperation {
    bool done = false;
    bool IsDone() const override { return done; }
};

Routine AwaitOperation(std::shared_ptr<const IAsyncOperation> operation, Log* log) {
    co_await WaitForOperation{std::move(operation)};
    Line(log, "operation done");
}

TEST_F(RoutineTest, OperationIsPolledUntilDoneAndANullOneIsAnError) {
    auto operation = std::make_shared<FakeOperation>();
    host->StartRoutine(AwaitOperation(operation, &log));
    Frame();
    operation->done = true;
    Frame();
    EXPECT_THAT(log, ElementsAre("operation done @2"));

    // A null operation ends the routine during its first pass: StartRoutine does not throw, the
    // handle is already not running, and the error is reported under the host's name.
    RoutineHandle bad = host->StartRoutine(AwaitOperation(nullptr, &log));
    EXPECT_FALSE(bad.IsRunning());
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Routine on 'host': WaitForOperation: null operation");
}

Routine Inner(Log* log, bool waits, bool throws) {
    Line(log, "inner begins");
    if (waits) {
        co_await WaitForNextFrame{};
    }
    if (throws) {
        throw std::runtime_error("inner failed");
    }
    Line(log, "inner ends");
}

// The flags choose whether the nested routine suspends, whether it fails and whether that failure
// is caught here. C++ allows no co_await inside a catch handler, so the next wait comes after the
// try block.
Routine Outer(Log* log, bool waits, bool throws, bool catches) {
    Line(log, "outer begins");
    if (catches) {
        try {
            co_await Inner(log, waits, throws);
        } catch (const std::exception& e) {
            Line(log, std::string("outer caught ") + e.what());
        }
    } else {
        co_await Inner(log, waits, throws);
    }
    Line(log, "outer goes on");
    co_await WaitForNextFrame{};
    Line(log, "outer ends");
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndTheOuterGoesOnWhenItEnds) {
    // The inner routine suspends once; when it ends in frame 1 the outer goes on in that same
    // frame, without waiting for another.
    host->StartRoutine(Outer(&log, true, false, false));
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("outer begins @0", "inner begins @0", "inner ends @1", "outer goes on @1",
                                 "outer ends @2"));

    log.clear();
    host->StartRoutine(Outer(&log, false, false, false));
    EXPECT_THAT(log, ElementsAre("outer begins @2", "inner begins @2", "inner ends @2", "outer goes on @2"));
}

TEST_F(RoutineTest, NestedExceptionReachesTheOuterRoutine) {
    host->StartRoutine(Outer(&log, true, true, true));
    Frame();
    EXPECT_THAT(log, ElementsAre("outer begins @0", "inner begins @0", "outer caught inner failed @1",
                                 "outer goes on @1"));
    EXPECT_THAT(Reports(), IsEmpty());

    // The first routine is still at its last wait and would otherwise write its closing line into
    // the cleared log.
    host->StopAllRoutines();
    log.clear();
    RoutineHandle handle = host->StartRoutine(Outer(&log, true, true, false));
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("outer begins @1", "inner begins @1"));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_THAT(Reports(), ElementsAre("Routine on 'host': inner failed"));
}

TEST_F(RoutineTest, ExceptionEndsOnlyItsOwnRoutine) {
    host->StartRoutine(Outer(&log, true, true, false));
    host->StartRoutine(Frames(&log, "other", 2));
    log.clear();
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("other resumes @1", "other resumes @2", "other ends @2"));
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(RoutineTest, StopByHandleIgnoresUnknownFinishedAndForeignHandles) {
    Probe* otherHost = AddProbe(GameObject::Create("other"), unread);
    RoutineHandle a = host->StartRoutine(Frames(&log, "a", 5));
    RoutineHandle b = host->StartRoutine(Frames(&log, "b", 5));
    // With no waits it has finished by the time StartRoutine returns, so this handle stands for a
    // finished routine.
    RoutineHandle done = host->StartRoutine(Frames(&log, "done", 0));
    host->StopRoutine(RoutineHandle{});
    host->StopRoutine(done);
    otherHost->StopRoutine(a);  // not its routine
    EXPECT_TRUE(a.IsRunning());

    host->StopRoutine(a);
    EXPECT_FALSE(a.IsRunning());
    log.clear();
    Frame();
    EXPECT_THAT(log, ElementsAre("b resumes @1"));
    host->StopAllRoutines();
    EXPECT_FALSE(b.IsRunning());
    Frame();
    EXPECT_THAT(log, ElementsAre("b resumes @1"));
}

// A local of this type lives in the coroutine's frame, so its flag shows when that frame is
// destroyed, even at a wait the routine never returns from. Initialise it in place, as a destroyed
// copy would set the flag too.
struct Sentinel {
    bool* destroyed;
    ~Sentinel() { *destroyed = true; }
};

Routine StopsItself(Component* host, RoutineHandle* self, Log* log, bool* destroyed) {
    Sentinel sentinel{destroyed};
    // The caller stores the handle only after StartRoutine returns, so *self must not be read
    // before this wait. The stop that follows does not cut off the running code; it goes on to the
    // next wait, and there its locals are destroyed.
    co_await WaitForNextFrame{};
    host->StopRoutine(*self);
    Line(log, "still runs until its next wait");
    co_await WaitForNextFrame{};
    Line(log, "never");
}

TEST_F(RoutineTest, RoutineStoppingItselfEndsAtItsNextWait) {
    RoutineHandle handle;
    bool destroyed = false;
    handle = host->StartRoutine(StopsItself(host, &handle, &log, &destroyed));
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("still runs until its next wait @1"));
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(handle.IsRunning());
}

Routine Guarded(Log* log, bool* destroyed) {
    Sentinel sentinel{destroyed};
    for (;;) {
        co_await WaitForNextFrame{};
        Line(log, "tick");
    }
}

TEST_F(RoutineTest, RoutinesStopWithTheirHostButNotWhenItIsDisabled) {
    bool destroyed = false;
    RoutineHandle handle = host->StartRoutine(Guarded(&log, &destroyed));

    host->SetEnabled(false);  // a disabled component keeps its routines
    Frame();
    EXPECT_THAT(log, ElementsAre("tick @1"));
    host->SetEnabled(true);

    host->gameObject()->SetActive(false);  // an inactive object does not
    // Deactivation destroys the coroutine at once, without a frame in between.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(handle.IsRunning());
    Frame();
    EXPECT_THAT(log, ElementsAre("tick @1"));

    // Nothing starts on an inactive object.
    RoutineHandle refused = host->StartRoutine(Frames(&log, "refused", 1));
    EXPECT_FALSE(refused.IsRunning());
    EXPECT_THAT(Reports(), ElementsAre("Routine couldn't be started because the game object 'host' is inactive or "
                                     "destroyed"));

    host->gameObject()->SetActive(true);
    destroyed = false;
    handle = host->StartRoutine(Guarded(&log, &destroyed));
    Object::Destroy(host->gameObject());
    Frame();  // still runs this frame: the destroy is carried out at its end
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_THAT(log, ElementsAre("tick @1", "tick @3"));
}

Routine DestroysOwnHost(Component* host, Log* log) {
    co_await WaitForNextFrame{};
    // The host must not be used after this; the rest of the routine touches only log, which is not
    // part of it. The coroutine itself has to stay alive until its next wait.
    Object::DestroyImmediate(host->gameObject());
    Line(log, "after destroying the host");
    co_await WaitForNextFrame{};
    Line(log, "never");
}

TEST_F(RoutineTest, RoutineDestroyingItsHostImmediatelyFinishesSafely) {
    RoutineHandle handle = host->StartRoutine(DestroysOwnHost(host, &log));
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("after destroying the host @1"));
    EXPECT_FALSE(handle.IsRunning());
}

Routine ManyWaits(Log* log, const bool* never) {
    Line(log, "begins");
    co_await WaitForNextFrame{};
    co_await WaitForSeconds{100.0f};
    // The test keeps this condition false, so the last line is reached only if waits are skipped
    // rather than polled.
    co_await WaitUntil{[never] { return *never; }};
    co_await Frames(log, "nested", 2);
    co_await WaitForEndOfFrame{};
    Line(log, "ends");
}

Routine Throws() {
    co_await WaitForNextFrame{};
    throw std::runtime_error("synchronous failure");
}

TEST_F(RoutineTest, RunSynchronousIgnoresEveryWait) {
    const bool never = false;
    // Waits are passed at once but nested routines still run in full; the frame count does not
    // move, so each line says @0.
    RunSynchronous(ManyWaits(&log, &never));
    EXPECT_THAT(log, ElementsAre("begins @0", "nested begins @0", "nested resumes @0", "nested resumes @0",
                                 "nested ends @0", "ends @0"));
    EXPECT_THROW(RunSynchronous(Throws()), std::runtime_error);

    Routine stepped = Frames(&log, "stepped", 2);
    int steps = 0;
    // MoveNext runs to the next wait and returns true there; the call that reaches the end returns
    // false, so two waits count two steps. A further call after the end returns false again.
    while (stepped.MoveNext()) {
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(stepped.IsDone());
    EXPECT_FALSE(stepped.MoveNext());
}

}  // namespace
}  // namespace engine::test
