/*
 * Runs the application against a scripted endpoint and checks which logged errors and which player
 * events it sends, in what order and how far apart. Logged errors collect in records that merge
 * equal texts and count them, while events passed to SendEvent wait in a queue; both go out newest
 * first and only while a player is signed in. A test starts the application, signs in, sets how
 * calls are answered, lets time pass with Frame or RunFor and then reads back what was sent.
 * Failures that may be retried put the item back, others drop it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "tests/core/ApplicationTestSupport.h"

namespace kiln::testing {
namespace {

using backend::PlayFabErrorCode;
using engine::LogType;

// One sent error report, reduced to what the tests compare. The defaulted equality lets whole
// lists be compared, order included.
struct Report {
    std::string Text;  // the record's text after the time stamp
    int InstanceCount = 0;
    friend bool operator==(const Report&, const Report&) = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Report. Without it
// a failed comparison would print raw bytes.
void PrintTo(const Report& report, std::ostream* out) { *out << "{" << report.Text << ", " << report.InstanceCount << "}"; }

class PlayStreamTest : public ApplicationTest {
protected:
    // Picks the error reports out of everything sent, in sending order and with failed attempts
    // included. The text is cut after the first "] ", so "[0001-01-01T00:00:00.0000000] boom | "
    // becomes "boom | ".
    std::vector<Report> ErrorReports() const {
        std::vector<Report> reports;
        for (const SentEvent& sent : SentEvents()) {
            if (sent.EventName == KilnApplication::ErrorEventName) {
                const std::string text = sent.Body.at("Error").at("Error").get<std::string>();
                reports.push_back(Report{text.substr(text.find("] ") + 2), sent.Body.at("Error").at("InstanceCount").get<int>()});
            }
        }
        return reports;
    }

    // Every attempt counts, so an event that is sent again appears twice.
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const SentEvent& sent : SentEvents()) {
            names.push_back(sent.EventName);
        }
        return names;
    }

    void AnswerAllWithSuccess() {
        AnswerCalls([](const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply reply) { reply(Success()); });
    }

    // Checks a lower limit only, between neighbours in the list. Fewer than two sends pass without
    // a check.
    static void ExpectApart(const std::vector<SentEvent>& sent, double seconds) {
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_GE(sent[i].RealTime - sent[i - 1].RealTime, seconds) << "between sends " << i - 1 << " and " << i;
        }
    }
};

TEST_F(PlayStreamTest, IdenticalErrorsFromSeveralThreadsGoOutAsOneReport) {
    StartApplication(true);
    SignIn();
    AnswerAllWithSuccess();

    for (int i = 0; i < 3; ++i) {
        // Joined at once, so the lines come from three different threads but one after another.
        // Simultaneous logging has its own test at the end.
        std::thread([] { Logger::LogError("Track data missing"); }).join();
    }
    Frame();
    // Longer than the two seconds between reports, so a second report would have had time to
    // leave.
    RunFor(5.0);

    const std::vector<SentEvent> sent = SentEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].EventName, "player_error_report");
    // Keys in this order; the platform as a number.
    EXPECT_EQ(engine::DumpJson(sent[0].Body),
              R"({"Version":"0.1.0","Platform":100,"Error":)"
              R"({"Error":"[0001-01-01T00:00:00.0000000] Track data missing | ","InstanceCount":3}})");
}

TEST_F(PlayStreamTest, ReportsWaitForASessionAndLeaveAtMostEveryTwoSeconds) {
    KilnApplication& application = StartApplication(true);
    AnswerAllWithSuccess();
    Logger::LogError("first");
    RunFor(5.0);
    // Asking for a report directly does not get around the missing session either.
    application.SendErrorReport();
    EXPECT_TRUE(SentEvents().empty());

    SignIn();
    Logger::LogError("second");
    Logger::LogError("third");
    // Three reports with two seconds between them need about four seconds; the rest is slack.
    RunFor(10.0);

    // Newest first: "first" was logged long before the session began and still goes out last.
    EXPECT_EQ(ErrorReports(), (std::vector<Report>{{"third | ", 1}, {"second | ", 1}, {"first | ", 1}}));
    ExpectApart(SentEvents(), 2.0);
}

TEST_F(PlayStreamTest, OnlyErrorTextsThatAgreeAfterTheTimeStampMerge) {
    struct Case {
        const char* Name;
        std::function<void(KilnApplication&)> Write;
        std::vector<Report> Expected;  // in sending order: newest record first
    };
    const engine::DateTime morning(2024, 5, 1, 9, 0, 0, engine::DateTimeKind::Utc);
    const engine::DateTime evening(2024, 5, 1, 21, 30, 15, engine::DateTimeKind::Utc);
    const std::vector<Case> cases = {
        {"time stamps differ",
         [&](KilnApplication& application) {
             // Gives the two lines the stamps 09:00:00 and 21:30:15. They still merge into one
             // record with a count of 2.
             application.ApplyServerTime(morning);
             Logger::LogError("boom");
             application.ApplyServerTime(evening);
             Logger::LogError("boom");
         },
         {{"boom | ", 2}}},
        {"lengths differ", [](KilnApplication&) {
             // One text is the beginning of the other, so comparing only the shorter length would
             // merge them by mistake.
             Logger::LogError("boom");
             Logger::LogError("booms");
         },
         {{"booms | ", 1}, {"boom | ", 1}}},
        {"texts differ", [](KilnApplication&) {
             Logger::LogError("boom1");
             Logger::LogError("boom2");
         },
         {{"boom2 | ", 1}, {"boom1 | ", 1}}},
        {"exceptions count, warnings and information do not", [](KilnApplication&) {
             // Same message as the exceptions below. If warnings or information were captured,
             // they would appear as reports of their own.
             Logger::LogWarning("boom");
             Logger::Log("boom");
             Logger::LogException(std::runtime_error("boom"));
             Logger::LogException(std::runtime_error("boom"));
         },
         {{"std::runtime_error: boom | ", 2}}},
    };
    // Each case gets a fresh application, so records left by one case cannot merge with those of
    // the next.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        engine::GameObject* object = engine::GameObject::Create("Application");
        mApplication = object->AddComponent<KilnApplication>();
        // Both fields are set before the first Frame, so the application has its client and its
        // capture setting when it first runs.
        mApplication->_playFabClient = mClient;
        mApplication->_errorsAsPlaystreamEvents = true;
        Frame();
        SignIn();
        AnswerAllWithSuccess();
        testCase.Write(*mApplication);
        RunFor(8.0);
        EXPECT_EQ(ErrorReports(), testCase.Expected);
        // Destroyed at once, or this application would still be around to capture the errors of
        // the next case.
        engine::Object::DestroyImmediate(object);
        // Calls and their times are cleared together, so the next case reads only its own.
        mEndpoint.Calls.clear();
        mCallTimes.clear();
    }
}

// A record on its way is out of reach for merging. If sending fails with an error that may be
// retried, it returns with its count unchanged.
TEST_F(PlayStreamTest, ARetryableFailurePutsTheReportBackWithItsCount) {
    StartApplication(true);
    SignIn();
    // Keeps the first reply unanswered, which leaves that report in flight for as long as the test
    // needs. Later calls succeed at once.
    std::optional<backend::IPlayFabEndpoint::Reply> held;
    AnswerCalls([&held](const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply reply) {
        if (!held) {
            held = std::move(reply);
        } else {
            reply(Success());
        }
    });

    Logger::LogError("boom");
    Logger::LogError("boom");
    Frame();
    ASSERT_TRUE(held.has_value());
    // While it is on its way: no second report, and the same error starts a record of its own.
    mEngine.SendApplicationPause(true);
    Logger::LogError("boom");
    EXPECT_EQ(SentEvents().size(), 1u);

    (*held)(Failure(503, PlayFabErrorCode::ServiceUnavailable));
    RunFor(8.0);
    // The first entry is the failed attempt and the second its repetition, still counting 2. It
    // goes ahead of the line logged meanwhile, which has a record of its own counting 1.
    EXPECT_EQ(ErrorReports(), (std::vector<Report>{{"boom | ", 2}, {"boom | ", 2}, {"boom | ", 1}}));
}

TEST_F(PlayStreamTest, AReportThatCannotBeRetriedIsDropped) {
    StartApplication(true);
    SignIn();
    AnswerCalls([](const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply reply) {
        reply(Failure(404, PlayFabErrorCode::InvalidParams));
    });
    Logger::LogError("boom");
    // At one report every two seconds this leaves room for several more attempts, so a repeated
    // "boom" would be seen.
    RunFor(8.0);
    // Each failed call logs its error, which is reported in turn; "boom" went once.
    const std::vector<Report> reports = ErrorReports();
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const Report& report) { return report.Text.rfind("boom", 0) == 0; }),
              1);
}

TEST_F(PlayStreamTest, WithCaptureOffNoReportIsEverSent) {
    StartApplication(false);
    SignIn();
    AnswerAllWithSuccess();
    Logger::LogError("boom");
    Logger::LogException(std::runtime_error("boom"));
    // Neither the pause nor the frames after it may send anything.
    mEngine.SendApplicationPause(true);
    RunFor(5.0);
    EXPECT_TRUE(SentEvents().empty());
}

TEST_F(PlayStreamTest, ErrorsAfterQuitAreNotCaptured) {
    StartApplication(true);
    SignIn();
    AnswerAllWithSuccess();
    Logger::LogError("before");
    // Quitting is also the point after which errors are no longer captured, so "after" never
    // becomes a record.
    mEngine.SendApplicationQuit();  // sends the pending report
    Logger::LogError("after");
    RunFor(5.0);
    EXPECT_EQ(ErrorReports(), (std::vector<Report>{{"before | ", 1}}));
}

TEST_F(PlayStreamTest, EventsGoOutNewestFirstHalfASecondApart) {
    KilnApplication& application = StartApplication();
    SignIn();
    int failuresOfB = 0;
    AnswerCalls([&failuresOfB](const backend::PlayFabCall& call, backend::IPlayFabEndpoint::Reply reply) {
        // The name is tested first, so only calls for B raise the counter, and only the first of
        // them fails.
        if (engine::ParseJson(call.Body).at("EventName") == "B" && failuresOfB++ == 0) {
            reply(Failure(503, PlayFabErrorCode::ServiceUnavailable));
        } else {
            reply(Success());
        }
    });

    // All three are queued without a frame in between, so they are waiting together when sending
    // starts and C, the newest, leaves first.
    application.SendEvent("A", {{"Index", 1}});
    application.SendEvent("B", {{"Index", 2}});
    application.SendEvent("C", {{"Index", 3}});
    RunFor(5.0);

    // B failed with an error that may be retried, so it goes again before A.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"C", "B", "B", "A"}));
    const std::vector<SentEvent> sent = SentEvents();
    // An event's body is sent as it was given, without the version and platform that error reports
    // carry.
    EXPECT_EQ(sent.back().Body, (engine::Json{{"Index", 1}}));
    // The repeated B keeps the distance too.
    ExpectApart(sent, 0.5);
}

TEST_F(PlayStreamTest, AnEventThatCannotBeRetriedIsDropped) {
    KilnApplication& application = StartApplication();
    SignIn();
    AnswerCalls([](const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply reply) {
        reply(Failure(400, PlayFabErrorCode::InvalidParams));
    });
    application.SendEvent("A", engine::Json::object());
    // Room for several attempts at half a second each, yet only one is made.
    RunFor(3.0);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"A"}));
}

TEST_F(PlayStreamTest, EventsNeedASessionAndAnObjectBody) {
    KilnApplication& application = StartApplication();
    // Refused with a warning and not kept for later: nothing is sent after the sign-in below.
    application.SendEvent("A", engine::Json::object());
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "Attempted to Send Event while not authenticated."));
    SignIn();
    AnswerAllWithSuccess();
    // A body that is not an object is refused with an exception at the call itself and does not
    // enter the queue.
    EXPECT_THROW(application.SendEvent("B", engine::Json::array({1, 2})), std::invalid_argument);
    RunFor(2.0);
    EXPECT_TRUE(SentEvents().empty());
}

// Events wait across a log-out, but only for the player who queued them.
TEST_F(PlayStreamTest, EventsQueuedByOnePlayerAreNeverSentForAnother) {
    KilnApplication& application = StartApplication();
    SignIn("P-1");
    AnswerAllWithSuccess();
    application.SendEvent("A", engine::Json::object());
    application.SendEvent("B", engine::Json::object());
    // No frame has passed since the two events were queued, so both are still waiting.
    application.Logout();
    RunFor(2.0);

    SignIn("P-2");
    AnswerAllWithSuccess();
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "Dropped 2 player events queued by another player."));
    RunFor(2.0);
    EXPECT_TRUE(SentEvents().empty());

    // The other half of the rule: P-2 logs out and comes back, and the event that waited meanwhile
    // is sent.
    application.SendEvent("C", engine::Json::object());
    application.Logout();
    SignIn("P-2");
    AnswerAllWithSuccess();
    RunFor(2.0);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"C"}));
}

// Two rounds. In the first the threads only add to records, which must end up as one per thread;
// in the second the main thread takes records out while the threads keep logging.
TEST_F(PlayStreamTest, EightLoggingThreadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    // Each thread logs a line of its own: at least `lines` of them, then on until stopped.
    auto startLogging = [&](int lines) {
        // Reset before any thread exists, or the threads of the second round would start with the
        // flags left over from the first.
        go.store(false);
        stop.store(false);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The number and the line count are copied because both go out of scope while the
            // threads still run. The flags and the counter may be referenced, as they live until
            // the test ends, after the joins.
            threads.emplace_back([t, lines, &go, &stop, &written] {
                // Holds the threads back until all of them exist, so that they really log at the
                // same time.
                while (!go.load()) {
                }
                for (int i = 0; i < lines || !stop.load(); ++i) {
                    Logger::LogError("worker {0} failed", {t});
                    written.fetch_add(1);
                }
            });
        }
        go.store(true);
        return threads;
    };

    // Nothing is sent before the session, so each thread's line stays one record.
    KilnApplication& application = StartApplication(true);
    std::vector<std::thread> threads = startLogging(kLines);
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    SignIn();
    AnswerAllWithSuccess();
    // Eight reports two seconds apart need fourteen seconds; this allows twenty.
    RunFor(2.0 * kThreads + 4.0);
    std::vector<Report> reports = ErrorReports();
    // The threads' lines arrive mixed, so a line must find its record even when it is not the
    // newest one.
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kThreads));
    for (const Report& report : reports) {
        EXPECT_EQ(report.InstanceCount, kLines) << report.Text;
    }

    // Now the main thread pops a record every frame while the threads log.
    mEndpoint.Calls.clear();
    mCallTimes.clear();
    written.store(0);
    // With no minimum the threads log until they are told to stop.
    threads = startLogging(0);
    // Waits for eight lines in total, not for one from each thread, so there is something to send
    // when the loop below starts.
    while (written.load() < kThreads) {
    }
    for (int i = 0; i < 200; ++i) {
        application.SendErrorReport();
        Frame();
    }
    stop.store(true);
    // After the joins no line is being logged any more and the counter has its final value for the
    // comparison below.
    for (std::thread& thread : threads) {
        thread.join();
    }
    RunFor(4.0);
    int counted = 0;
    for (const Report& report : ErrorReports()) {
        // A record damaged by simultaneous access would show up as a text that does not begin like
        // this.
        EXPECT_EQ(report.Text.rfind("worker ", 0), 0u) << report.Text;
        EXPECT_GE(report.InstanceCount, 1);
        counted += report.InstanceCount;
    }
    EXPECT_FALSE(ErrorReports().empty());
    // A count raised after its record was popped is not sent.
    EXPECT_LE(counted, written.load());
}

}  // namespace
}  // namespace kiln::testing
