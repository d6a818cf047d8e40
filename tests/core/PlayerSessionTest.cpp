// Login, the player session, the heartbeat and the server clock, against a
// scripted service on the in-process transport.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/session/PlayFabAuthenticationHelper.h"
#include "core/session/PlayFabPlayerSession.h"
#include "engine/time/WallClock.h"
#include "tests/core/ApplicationTestSupport.h"

namespace kiln::testing {
namespace {

using engine::LogType;
using HeartbeatResult = PlayFabPlayerSession::HeartbeatResult;

// What a login callback heard.
struct LoginOutcome {
    std::shared_ptr<PlayFabPlayerSession> Session;
    std::optional<AuthenticationErrorCode> Code;
    // Stays empty for failures that carry only a code, such as AuthenticationInProgress and
    // PlayFabIdError.
    std::optional<backend::PlayFabError> Error;
    // Counts successes and failures together, so 1 means exactly one of the two callbacks ran,
    // once, and 0 means neither did.
    int Calls = 0;
};

// Every call lands in Answer, which chooses the reply by the call's name and reads the fields at
// the end of this class at that moment. A test scripts the service by setting those fields before
// the call goes out.
class PlayerSessionTest : public ApplicationTest {
protected:
    PlayerSessionTest() {
        AnswerCalls([this](const backend::PlayFabCall& call, backend::IPlayFabEndpoint::Reply reply) {
            Answer(call, std::move(reply));
        });
    }

    // The operation, or the function name for ExecuteFunction.
    static std::string CallName(const backend::PlayFabCall& call) {
        // Heartbeat and ReleaseHeartbeat share this one path, so only the FunctionName in the body
        // tells them apart.
        if (call.Path == "/CloudScript/ExecuteFunction") {
            return engine::ParseJson(call.Body).at("FunctionName").get<std::string>();
        }
        return call.Path.substr(call.Path.rfind('/') + 1);
    }

    // The steps go in this order for a reason: a release is journaled even when its answer is then
    // held, and holding comes before any scripted answer, so a held call gets no reply at all.
    void Answer(const backend::PlayFabCall& call, backend::IPlayFabEndpoint::Reply reply) {
        const std::string name = CallName(call);
        if (name == "ReleaseHeartbeat") {
            mJournal.push_back("Call.ReleaseHeartbeat");  // in order with the log-out's other steps
        }
        if (HoldNext == name) {
            // Cleared at once, so only one call is held and the next of the same name is answered
            // as usual.
            HoldNext.clear();
            Held.push_back(std::move(reply));
            return;
        }
        // rfind with position 0 can match only at the start, which makes this a prefix test
        // covering every Login operation.
        if (name.rfind("Login", 0) == 0) {
            reply(LoginReply(LoginPlayer, LoginTicket));
        } else if (name == "GetTime") {
            reply(TimeFails ? Failure(503, backend::PlayFabErrorCode::ServiceUnavailable)
                            : backend::EncodeSuccessReply({{"Time", ServerTime}}));
        } else if (name == "Heartbeat") {
            // HeartbeatError is a complete encoded reply and takes the place of the whole answer,
            // so Heartbeat is ignored while it is set.
            reply(HeartbeatError ? *HeartbeatError
                                 : backend::EncodeSuccessReply({{"FunctionName", name}, {"FunctionResult", Heartbeat}}));
        } else if (name == "ReleaseHeartbeat") {
            reply(backend::EncodeSuccessReply({{"FunctionName", name}, {"FunctionResult", nullptr}}));
        } else {
            reply(Success());
        }
    }

    // The journal without the per-frame steps.
    Journal Events() const {
        // These lines come with the frames, so their number depends on how long a test ran.
        // Without them the journal can be compared exactly, order included.
        static const std::vector<std::string> perFrame = {"Screen.EarlyUpdate", "AppData.Update",
                                                          "Connection1.ProcessRequests", "Connection2.ProcessRequests",
                                                          "PlayerData.Update", "Screen.Update"};
        Journal events;
        for (const std::string& line : mJournal) {
            if (std::find(perFrame.begin(), perFrame.end(), line) == perFrame.end()) {
                events.push_back(line);
            }
        }
        return events;
    }

    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const backend::PlayFabCall& call : mEndpoint.Calls) {
            names.push_back(CallName(call));
        }
        return names;
    }
    // Counts calls that reached the endpoint, failed ones too, which is how retries are seen.
    int CountCalls(const std::string& name) const {
        const std::vector<std::string> names = CallNames();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
    // Real seconds since start-up of each call of that name.
    std::vector<double> CallTimes(const std::string& name) const {
        std::vector<double> times;
        for (std::size_t i = 0; i < mEndpoint.Calls.size(); ++i) {
            // Calls and mCallTimes are matched by index, so a test that reads times has to clear
            // both lists together. Clearing one alone would pair calls with the wrong times.
            if (CallName(mEndpoint.Calls[i]) == name) {
                times.push_back(mCallTimes[i]);
            }
        }
        return times;
    }

    // The callback keeps a reference to outcome, so the outcome has to live until the login has
    // ended or been abandoned.
    KilnApplication::LoginSuccessCallback OnSuccess(LoginOutcome& outcome) {
        return [&outcome](const std::shared_ptr<PlayFabPlayerSession>& session) {
            outcome.Session = session;
            ++outcome.Calls;
        };
    }
    KilnApplication::LoginFailureCallback OnFailure(LoginOutcome& outcome) {
        return [&outcome](AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
            outcome.Code = code;
            outcome.Error = error;
            ++outcome.Calls;
        };
    }

    // Login only starts the work; the request and its answer need frames. The default of three is
    // enough for the outcome to be filled in before it is returned.
    LoginOutcome DeviceLogin(int frames = 3) {
        LoginOutcome outcome;
        mApplication->Login(true, Authenticator::Device, OnSuccess(outcome), OnFailure(outcome));
        for (int i = 0; i < frames; ++i) {
            Frame();
        }
        return outcome;
    }

    // Signed in with a Valid heartbeat; calls and journal forgotten.
    std::shared_ptr<PlayFabPlayerSession> SignedInWithHeartbeat() {
        std::shared_ptr<PlayFabPlayerSession> session = DeviceLogin().Session;
        mApplication->BeginScheduledHeartbeat();
        for (int i = 0; i < 3; ++i) {
            Frame();
        }
        // The tests of releasing rest on this: a release without a Valid heartbeat sends no
        // request.
        EXPECT_EQ(session->LatestHeartbeatResult(), HeartbeatResult::Valid);
        // The login, the first beat and the clock sync are dropped here, so the caller sees only
        // what it causes itself. Both loops are still running.
        mEndpoint.Calls.clear();
        mCallTimes.clear();
        mJournal.clear();
        return session;
    }

    // Setting another id makes the service answer the next login as a different player.
    std::string LoginPlayer = "P-1";
    std::string LoginTicket;
    std::string ServerTime = "2030-05-01T10:00:00.000Z";
    bool TimeFails = false;
    // The expiry lies five minutes after ServerTime.
    engine::Json Heartbeat = {{"HeartbeatResult", "Valid"}, {"UTCExpireTime", "2030-05-01T10:05:00Z"}};
    std::optional<std::string> HeartbeatError;
    std::string HoldNext;  // the next call of this name gets no answer until released
    // In order of arrival. Its size also shows that the held call really reached the service
    // before the test goes on.
    std::vector<backend::IPlayFabEndpoint::Reply> Held;
};

// ---- Login ----

TEST_F(PlayerSessionTest, ASecondLoginWhileOneRunsFailsAtOnce) {
    StartApplication();
    LoginOutcome first;
    LoginOutcome second;
    mApplication->Login(true, Authenticator::Device, OnSuccess(first), OnFailure(first));
    mApplication->Login(true, Authenticator::Device, OnSuccess(second), OnFailure(second));
    // Checked before any frame has run: the refusal comes from inside Login itself, while the
    // first login is still waiting.
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(second.Code, AuthenticationErrorCode::AuthenticationInProgress);
    EXPECT_FALSE(second.Error.has_value());
    EXPECT_TRUE(mApplication->IsAuthenticating());

    Frame();
    Frame();
    EXPECT_EQ(first.Calls, 1);
    ASSERT_TRUE(first.Session);
    // Still 1 after the first login finished, so the refused caller does not hear that login's
    // result as well.
    EXPECT_EQ(second.Calls, 1);
    EXPECT_FALSE(mApplication->IsAuthenticating());
    EXPECT_EQ(first.Session, mApplication->PlayerSession());
    EXPECT_EQ(first.Session->Id(), "P-1");
    EXPECT_EQ(first.Session->Authenticator(), Authenticator::Device);
    EXPECT_EQ(first.Session->DeviceId(), "device-1");
    EXPECT_EQ(CountCalls("LoginWithCustomID"), 1);
    // The headless device login is a custom-id login with the device id, creating the account.
    const engine::Json body = engine::ParseJson(mEndpoint.Calls[0].Body);
    EXPECT_EQ(body.at("CustomId"), "device-1");
    EXPECT_EQ(body.at("CreateAccount"), true);
    EXPECT_EQ(body.at("TitleId"), "K1LN");
    // The per-login objects are made once, for the one login that went through.
    EXPECT_EQ(Events(), Journal{"PlayerData.CreateInstances"});
}

// These checks fail inside Login before a request is built. They use the same PlayFabError code as
// a refusal by the service, and only the HttpCode of 0 shows that no answer was involved.
TEST_F(PlayerSessionTest, FailedChecksComeBackAtOnceWithTheirFixedErrors) {
    StartApplication();
    struct Case {
        std::function<void(LoginOutcome&)> login;
        backend::PlayFabErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[this](LoginOutcome& o) { mApplication->Login("a@b.c", "", OnSuccess(o), OnFailure(o)); },
         backend::PlayFabErrorCode::InvalidPassword, "KilnPlayFab: Invalid Password."},
        {[this](LoginOutcome& o) { mApplication->Login("", "secret", OnSuccess(o), OnFailure(o)); },
         backend::PlayFabErrorCode::InvalidEmailAddress, "KilnPlayFab: Invalid Email Address."},
        {[this](LoginOutcome& o) {
             // Spelling out the optional picks the overload that takes an id, here one that is
             // present but not usable.
             mApplication->Login(std::optional<std::string>(""), true, Authenticator::PlayFab, OnSuccess(o),
                                 OnFailure(o));
         },
         backend::PlayFabErrorCode::InvalidDeviceID, "KilnPlayFab: No ID specified."},
    };
    for (const Case& c : cases) {
        LoginOutcome outcome;
        c.login(outcome);
        EXPECT_EQ(outcome.Code, AuthenticationErrorCode::PlayFabError);
        ASSERT_TRUE(outcome.Error.has_value());
        EXPECT_EQ(outcome.Error->Error, c.code);
        EXPECT_EQ(outcome.Error->ErrorMessage, c.message);
        EXPECT_EQ(outcome.Error->HttpCode, 0);
        // A failed check has to end the attempt, or the next case would be refused as
        // AuthenticationInProgress instead of for its own reason.
        EXPECT_FALSE(mApplication->IsAuthenticating());
    }
    backend::PlayFabError error;
    PlayFabAuthenticationHelper::AddUsernamePassword("a@b.c", "secret", "", nullptr,
                                                     [&error](const backend::PlayFabError& e) { error = e; });
    EXPECT_EQ(error.ErrorMessage, "KilnPlayFab: Invalid Username.");
    PlayFabAuthenticationHelper::LinkCustomID("", false, nullptr,
                                              [&error](const backend::PlayFabError& e) { error = e; });
    EXPECT_EQ(error.ErrorMessage, "KilnPlayFab: Bad Request.");
    // Requests go out as frames run, so one frame is given before asserting that none was sent.
    Frame();
    EXPECT_TRUE(mEndpoint.Calls.empty());
}

TEST_F(PlayerSessionTest, ADeviceWithoutAnIdCannotLogIn) {
    // Set before the application starts, so nothing during start-up can have read an id.
    engine::Device::SetDeviceUniqueIdentifier(std::nullopt);
    StartApplication();
    const LoginOutcome outcome = DeviceLogin();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->ErrorMessage, "KilnPlayFab: No ID specified.");
    EXPECT_FALSE(mApplication->Authenticated());
}

TEST_F(PlayerSessionTest, TheServiceRefusingALoginIsAPlayFabError) {
    StartApplication();
    // Replaces the handler installed by the constructor, so every call in this test is refused,
    // whatever its name.
    mEndpoint.Answer = [](const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply reply) {
        reply(Failure(401, backend::PlayFabErrorCode::AccountNotFound));
    };
    const LoginOutcome outcome = DeviceLogin();
    EXPECT_EQ(outcome.Code, AuthenticationErrorCode::PlayFabError);
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, backend::PlayFabErrorCode::AccountNotFound);
    // The service's status is passed on, unlike the 0 of the checks made on the client.
    EXPECT_EQ(outcome.Error->HttpCode, 401);
    EXPECT_FALSE(mApplication->Authenticated());
    EXPECT_FALSE(mApplication->IsAuthenticating());
}

// A repeated login of the same player keeps the session object, so holders of the pointer stay
// valid. The new ticket has to reach the session, its heartbeat parameters and the library, or
// some calls would go on with the old one.
TEST_F(PlayerSessionTest, TheSamePlayerAgainRenewsTheTicketOfTheSameSession) {
    StartApplication();
    const std::shared_ptr<PlayFabPlayerSession> session = DeviceLogin().Session;
    ASSERT_TRUE(session);
    mJournal.clear();
    LoginTicket = "ticket-renewed";
    const LoginOutcome again = DeviceLogin();
    EXPECT_EQ(again.Session, session);
    EXPECT_EQ(session->SessionTicket(), "ticket-renewed");
    EXPECT_EQ(session->HeartbeatParameters().at("SessionTicket"), "ticket-renewed");
    EXPECT_EQ(mClient->SessionTicket(), "ticket-renewed");
    EXPECT_EQ(Events(), Journal{});  // no new per-login instances
}

// The service accepted the other player, so the library held that player;
// the session stays the first player's and so must the library, or later
// writes would land on the other account.
TEST_F(PlayerSessionTest, AnotherPlayerIsRefusedAndTheLibraryStaysWithTheSession) {
    StartApplication();
    const std::shared_ptr<PlayFabPlayerSession> session = DeviceLogin().Session;
    ASSERT_TRUE(session);
    mJournal.clear();
    LoginPlayer = "P-2";
    const LoginOutcome other = DeviceLogin();
    // Only the code tells of this failure: the service itself accepted the login, so there is no
    // PlayFabError to hand on.
    EXPECT_EQ(other.Code, AuthenticationErrorCode::PlayFabIdError);
    EXPECT_FALSE(other.Error.has_value());
    EXPECT_FALSE(other.Session);
    EXPECT_EQ(mApplication->PlayerSession(), session);
    EXPECT_EQ(session->Id(), "P-1");
    EXPECT_EQ(session->SessionTicket(), "ticket-P-1");
    EXPECT_EQ(Events(), Journal{});
    // Player, ticket and entity all have to be put back, since the accepted login had replaced
    // them together.
    EXPECT_EQ(mClient->PlayFabId(), "P-1");
    EXPECT_EQ(mClient->SessionTicket(), "ticket-P-1");
    EXPECT_EQ(mClient->Entity().Id, "E-P-1");

    mEndpoint.Calls.clear();
    // Sends a real call afterwards, because the ticket that goes out in the header is what decides
    // whose account is written to.
    mApplication->SendEvent("after", engine::Json::object());
    RunFor(1.0);
    // An ASSERT, so that the header loop below cannot pass merely because there were no calls to
    // look at.
    ASSERT_EQ(CountCalls("WritePlayerEvent"), 1);
    for (const backend::PlayFabCall& call : mEndpoint.Calls) {
        for (const engine::HttpHeader& header : call.Headers) {
            if (header.Name == "X-Authorization") {
                EXPECT_EQ(header.Value, "ticket-P-1") << call.Path;
            }
        }
    }
}

// The session was made with Device. Linking or unlinking PlayFab sends nothing and runs neither
// callback, so a caller that waits for one would wait for good.
TEST_F(PlayerSessionTest, LinkingAnotherAuthenticatorDoesNothing) {
    StartApplication();
    DeviceLogin();
    mEndpoint.Calls.clear();
    int callbacks = 0;
    mApplication->LinkAuthenticator(
        Authenticator::PlayFab, true, [&callbacks] { ++callbacks; },
        [&callbacks](const backend::PlayFabError&) { ++callbacks; });
    mApplication->UnlinkAuthenticator(
        Authenticator::PlayFab, [&callbacks] { ++callbacks; },
        [&callbacks](const backend::PlayFabError&) { ++callbacks; });
    Frame();
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(CountCalls("LinkCustomID") + CountCalls("UnlinkCustomID"), 0);

    // The session's own authenticator does go through, which shows that the silence above came
    // from the mismatch and not from linking as a whole.
    mApplication->LinkAuthenticator(Authenticator::Device, false, [&callbacks] { ++callbacks; }, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(CountCalls("LinkCustomID"), 1);
}

// ---- Log-out ----

TEST_F(PlayerSessionTest, LogoutStopsTheLoopsReleasesAndDropsThePerLoginObjectsInOrder) {
    StartApplication();
    // Held weakly, since a shared pointer in the test would keep the session alive and expired()
    // could never become true.
    std::weak_ptr<PlayFabPlayerSession> session = SignedInWithHeartbeat();
    RunFor(1.0);
    EXPECT_TRUE(mApplication->ServerTimeValid());
    mEndpoint.Calls.clear();
    mCallTimes.clear();
    mJournal.clear();

    mApplication->Logout();
    // Compared before any frame has run: the release is sent from inside Logout, ahead of the
    // steps that tear down the player's objects.
    EXPECT_EQ(Events(), (Journal{"Call.ReleaseHeartbeat", "PlayerData.DestroyInstances", "Profile.Clear",
                                 "Leaderboards.ClearCaches"}));
    EXPECT_FALSE(mApplication->Authenticated());
    EXPECT_FALSE(mApplication->ServerTimeValid());
    EXPECT_EQ(KilnApplication::UTCServerTime(), engine::DateTime::MinValue);
    EXPECT_FALSE(mClient->IsClientLoggedIn());
    EXPECT_EQ(CallNames(), std::vector<std::string>{"ReleaseHeartbeat"});
    // The release runs on, holding the old session, until it ends.
    EXPECT_FALSE(session.expired());

    // 300 s is more than two 120 s intervals, so a loop still running would have sent further
    // calls by now.
    RunFor(300.0);
    EXPECT_EQ(CallNames(), std::vector<std::string>{"ReleaseHeartbeat"});
    EXPECT_TRUE(session.expired());

    // With no session left, a second log-out only logs an error.
    mApplication->Logout();
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Attempting to Logout of unauthenticated session."));
}

TEST_F(PlayerSessionTest, AfterALogoutTheNextLoginMakesANewSessionAndTheLoopsRunAgain) {
    StartApplication();
    HoldNext = "GetTime";  // the loop is stopped inside this request
    // Keeping the first session alive gives meaning to the pointer comparison below; a freed one
    // could share its address with the new session.
    std::shared_ptr<PlayFabPlayerSession> first = DeviceLogin().Session;
    RunFor(1.0);
    ASSERT_EQ(Held.size(), 1u);
    mApplication->Logout();
    // The year 2001 is far from the scripted 2030, so the year check at the end would show this
    // answer if it had been applied.
    Held[0](backend::EncodeSuccessReply({{"Time", "2001-01-01T00:00:00.000Z"}}));  // late: applies nothing
    mJournal.clear();
    mEndpoint.Calls.clear();

    const LoginOutcome second = DeviceLogin();
    ASSERT_TRUE(second.Session);
    EXPECT_NE(second.Session, first);
    EXPECT_EQ(Events(), Journal{"PlayerData.CreateInstances"});
    RunFor(1.0);
    // Exactly one: the loop has started again, and the stopped one did not resume beside it.
    EXPECT_EQ(CountCalls("GetTime"), 1);
    EXPECT_TRUE(mApplication->ServerTimeValid());
    EXPECT_EQ(KilnApplication::UTCServerTime().Year(), 2030);
}

// A login still out at log-out is abandoned: its answer makes no session and
// does not leave the library signed in.
TEST_F(PlayerSessionTest, ALoginAnsweredAfterLogoutChangesNothing) {
    StartApplication();
    // There has to be a session first, because a log-out without one does nothing but log an
    // error.
    DeviceLogin();
    HoldNext = "LoginWithCustomID";
    LoginOutcome late;
    mApplication->Login(true, Authenticator::Device, OnSuccess(late), OnFailure(late));
    Frame();
    ASSERT_EQ(Held.size(), 1u);
    mApplication->Logout();
    Held[0](LoginReply("P-1", "ticket-late"));
    Frame();
    Frame();
    // Neither callback runs, so the caller of an abandoned login is told nothing, not even of a
    // failure.
    EXPECT_EQ(late.Calls, 0);
    EXPECT_FALSE(mApplication->Authenticated());
    EXPECT_FALSE(mClient->IsClientLoggedIn());
}

// The heartbeat call in flight at log-out and the release both answer after
// the application object is gone; they reach only the old session.
TEST_F(PlayerSessionTest, RepliesAfterLogoutAndDestructionTouchNothingDestroyed) {
    StartApplication();
    std::weak_ptr<PlayFabPlayerSession> session = SignedInWithHeartbeat();
    HoldNext = "Heartbeat";
    // The lock() result is a temporary, so after this line the test itself does not keep the
    // session alive.
    mApplication->StartRoutine(session.lock()->SendHeartbeat());
    Frame();
    ASSERT_EQ(Held.size(), 1u);
    // Has to be set before Logout, which sends the release at once.
    HoldNext = "ReleaseHeartbeat";
    mApplication->Logout();
    engine::Object::DestroyImmediate(mApplication->gameObject());
    Frame();
    // Both calls are now unanswered and the application object is gone, which is the state this
    // test needs.
    ASSERT_EQ(Held.size(), 2u);
    for (auto& reply : Held) {
        // Both replies carry the same body. What matters is that each waiting routine resumes and
        // ends.
        reply(backend::EncodeSuccessReply({{"FunctionResult", Heartbeat}}));
    }
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    // Expired only once both routines have finished and let go of the old session.
    EXPECT_TRUE(session.expired());
}

// ---- Heartbeat ----

TEST_F(PlayerSessionTest, TheHeartbeatLoopBeatsEvery120SecondsOfRealTime) {
    StartApplication();
    DeviceLogin();
    mApplication->BeginScheduledHeartbeat();
    // A second loop would double the beats counted below.
    mApplication->BeginScheduledHeartbeat();  // runs once
    // With scaled time stopped, any wait counted in game time would never end, so the beats below
    // prove that the loop waits by real time.
    engine::Time::SetTimeScale(0.0f);
    RunFor(250.0);
    const std::vector<double> beats = CallTimes("Heartbeat");
    // Beats fall at about 0, 120 and 240 s, so a run of 250 s holds three.
    ASSERT_EQ(beats.size(), 3u);
    // 120 s from the answer of the one before.
    EXPECT_NEAR(beats[1] - beats[0], 120.0, 0.2);
    EXPECT_NEAR(beats[2] - beats[1], 120.0, 0.2);
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Heartbeat acquired."));
    const engine::Json parameters = engine::ParseJson(mEndpoint.Calls.back().Body).at("FunctionParameter");
    EXPECT_EQ(parameters, (engine::Json{{"SessionTicket", "ticket-P-1"}, {"DeviceId", "device-1"}, {"ClientVersion", 1}}));
    EXPECT_EQ(mApplication->PlayerSession()->HeartbeatExpireTime(),
              engine::DateTime(2030, 5, 1, 10, 5, 0, engine::DateTimeKind::Utc));
    EXPECT_EQ(mApplication->PlayerSession()->HeartbeatResultCustomData(), Heartbeat);
    // The time scale is global, so it is put back for the tests that follow.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(PlayerSessionTest, AResumeCutsTheWaitShort) {
    StartApplication();
    SignedInWithHeartbeat();
    RunFor(30.0);
    // 30 s into a wait of 120 s, no beat is due yet.
    EXPECT_EQ(CountCalls("Heartbeat"), 0);
    mEngine.SendApplicationPause(true);
    // The release goes out within the pause call itself, without waiting for a frame that might
    // not come while paused.
    EXPECT_EQ(CallNames(), std::vector<std::string>{"ReleaseHeartbeat"});
    mEngine.SendApplicationPause(false);
    Frame();
    // One frame after resuming, not the 90 s that were left. The pause gave the heartbeat up, so
    // it has to be acquired again promptly.
    EXPECT_EQ(CountCalls("Heartbeat"), 1);
}

TEST_F(PlayerSessionTest, QuittingWhileSignedInReleasesTheHeartbeat) {
    StartApplication();
    SignedInWithHeartbeat();
    mEngine.SendApplicationQuit();
    // No frame is run after the quit, so the release has to be sent from inside the quit message.
    EXPECT_EQ(CallNames(), std::vector<std::string>{"ReleaseHeartbeat"});
}

TEST_F(PlayerSessionTest, PauseAutomatedSyncsHoldsBothLoops) {
    StartApplication();
    // Set before the login, so that both loops start out held.
    mApplication->PauseAutomatedSyncs = true;
    DeviceLogin();
    mApplication->BeginScheduledHeartbeat();
    // Long enough for several beats and syncs if the hold did not work.
    RunFor(300.0);
    EXPECT_EQ(CountCalls("Heartbeat") + CountCalls("GetTime"), 0);
    EXPECT_EQ(std::count(mJournal.begin(), mJournal.end(), "PlayerData.Update"), 0);

    // An answer that came in is judged only once the hold ends.
    mApplication->PauseAutomatedSyncs = false;
    Heartbeat = {{"HeartbeatResult", "DeviceError"}};
    // The one frame without the hold: the beat is sent here, and the hold is back before its
    // answer is acted on.
    Frame();
    mApplication->PauseAutomatedSyncs = true;
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    // Shows that the call did go out, so the missing re-login below is due to the hold and not to
    // a beat that was never sent.
    EXPECT_EQ(CountCalls("Heartbeat"), 1);
    EXPECT_EQ(std::count(mJournal.begin(), mJournal.end(), "Screen.ApplicationReauthenticate"), 0);
    mApplication->PauseAutomatedSyncs = false;
    Frame();
    EXPECT_EQ(std::count(mJournal.begin(), mJournal.end(), "Screen.ApplicationReauthenticate"), 1);
}

TEST_F(PlayerSessionTest, HeartbeatAnswersAndFailures) {
    StartApplication();
    const std::shared_ptr<PlayFabPlayerSession> session = DeviceLogin().Session;
    struct Case {
        engine::Json result;
        std::optional<std::string> error;
        HeartbeatResult expected;
        // True where the expiry falls back to the wall clock's present, false where the text in
        // the answer is used.
        bool expiryNow;
    };
    // The result must be a string: "Valid" and "1" are accepted, while "valid", "4" and the bare
    // number 1 all give Invalid. An answer without a result is Invalid too, and its readable
    // expiry text is not used. DeviceError keeps its expiry, with 12:05 at +02:00 becoming 10:05
    // UTC. A refused call gives NotAuthenticated for that error code and ConnectionError for
    // InvalidParams.
    const std::vector<Case> cases = {
        {{{"HeartbeatResult", "Valid"}}, std::nullopt, HeartbeatResult::Valid, true},
        {{{"HeartbeatResult", "1"}, {"UTCExpireTime", ""}}, std::nullopt, HeartbeatResult::Valid, true},
        {{{"HeartbeatResult", "valid"}}, std::nullopt, HeartbeatResult::Invalid, true},
        {{{"HeartbeatResult", "4"}}, std::nullopt, HeartbeatResult::Invalid, true},
        {{{"HeartbeatResult", 1}}, std::nullopt, HeartbeatResult::Invalid, true},
        {{{"UTCExpireTime", "2030-05-01T10:05:00Z"}}, std::nullopt, HeartbeatResult::Invalid, true},
        {{{"HeartbeatResult", "DeviceError"}, {"UTCExpireTime", "2030-05-01T12:05:00+02:00"}}, std::nullopt,
         HeartbeatResult::DeviceError, false},
        {{}, Failure(401, backend::PlayFabErrorCode::NotAuthenticated), HeartbeatResult::NotAuthenticated, true},
        {{}, Failure(400, backend::PlayFabErrorCode::InvalidParams), HeartbeatResult::ConnectionError, true},
    };
    // An hour and five minutes before the scripted expiry, so the two possible results cannot be
    // confused. The clock stands still, which allows an exact comparison.
    const engine::DateTime now(2030, 5, 1, 9, 0, 0, engine::DateTimeKind::Utc);
    engine::WallClock::SetSource([now] { return now; });
    // All cases share one session, so each answer also has to overwrite what the case before it
    // left behind.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Heartbeat = c.result;
        HeartbeatError = c.error;
        // Sends a single beat directly. The scheduled loop is not started here and so cannot add
        // beats of its own.
        mApplication->StartRoutine(session->SendHeartbeat());
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
        }
        EXPECT_EQ(session->LatestHeartbeatResult(), c.expected) << "case " << i;
        EXPECT_EQ(session->HeartbeatExpireTime(),
                  c.expiryNow ? now : engine::DateTime(2030, 5, 1, 10, 5, 0, engine::DateTimeKind::Utc))
            << "case " << i;
        if (c.error) {
            // Earlier cases had filled this in, so a failed call has to clear it and not merely
            // leave it alone.
            EXPECT_FALSE(session->HeartbeatResultCustomData().has_value()) << "case " << i;
        } else {
            EXPECT_EQ(session->HeartbeatResultCustomData(), c.result) << "case " << i;
        }
    }
    engine::WallClock::ResetSource();
}

TEST_F(PlayerSessionTest, ExpiryTextsWithAndWithoutAZone) {
    const engine::DateTime expected(2030, 5, 1, 10, 5, 0, engine::DateTimeKind::Utc);
    EXPECT_EQ(PlayFabPlayerSession::ParseExpireTime("2030-05-01T10:05:00Z"), expected);
    // 11:05 at one hour ahead of UTC is 10:05 UTC.
    EXPECT_EQ(PlayFabPlayerSession::ParseExpireTime("2030-05-01T11:05:00+01:00"), expected);
    // Without a zone the text is the service's UTC reading, whatever the device's zone.
    EXPECT_EQ(PlayFabPlayerSession::ParseExpireTime("2030-05-01T10:05:00"), expected);
    // Checked on its own, since a time of another kind could show the same digits and still be
    // converted again later.
    EXPECT_EQ(PlayFabPlayerSession::ParseExpireTime("2030-05-01T10:05:00")->Kind(), engine::DateTimeKind::Utc);
    // Unreadable text gives no value, so the caller has to choose the fallback.
    EXPECT_EQ(PlayFabPlayerSession::ParseExpireTime("soon"), std::nullopt);
}

// The scheduled heartbeat was never begun here, so there is nothing to give back.
TEST_F(PlayerSessionTest, ReleasingWithoutAValidHeartbeatSendsNothing) {
    StartApplication();
    const std::shared_ptr<PlayFabPlayerSession> session = DeviceLogin().Session;
    mEndpoint.Calls.clear();
    std::vector<bool> heard;
    session->ReleaseHeartbeat([&heard](bool released) { heard.push_back(released); });
    // Heard before any frame has run: the callback is called with false from inside
    // ReleaseHeartbeat, so a caller must be ready for it before the call returns.
    EXPECT_EQ(heard, std::vector<bool>{false});
    Frame();
    EXPECT_EQ(CountCalls("ReleaseHeartbeat"), 0);
}

TEST_F(PlayerSessionTest, TwoReleasesInOneFrameShareOneRequest) {
    StartApplication();
    const std::shared_ptr<PlayFabPlayerSession> session = SignedInWithHeartbeat();
    std::vector<std::string> heard;
    session->ReleaseHeartbeat([&heard](bool released) { heard.push_back(released ? "A true" : "A false"); });
    // Joins the request already under way, and its callback is kept beside the first one.
    session->ReleaseHeartbeat([&heard](bool released) { heard.push_back(released ? "B true" : "B false"); });
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    EXPECT_EQ(CountCalls("ReleaseHeartbeat"), 1);
    // Both hear the one answer, in the order in which they asked.
    EXPECT_EQ(heard, (std::vector<std::string>{"A true", "B true"}));
    // Once released, the heartbeat no longer counts as Valid.
    EXPECT_EQ(session->LatestHeartbeatResult(), HeartbeatResult::Invalid);
}

// ---- Server clock ----

TEST_F(PlayerSessionTest, SyncingWithoutASessionLogsAndLeavesTheClock) {
    StartApplication();
    // Run by hand, because without a login the application has not started this sync itself.
    mApplication->StartRoutine(mApplication->SyncServerTime());
    Frame();
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Cannot sync server time without valid Authentication."));
    EXPECT_FALSE(mApplication->ServerTimeValid());
    EXPECT_EQ(CountCalls("GetTime"), 0);
}

TEST_F(PlayerSessionTest, TheServerClockResyncsEvery120ServerSecondsAndRetriesAfter2) {
    StartApplication();
    // Set before the login, because the sync loop starts with it and its first request has to fail
    // already.
    TimeFails = true;
    DeviceLogin(1);
    RunFor(5.0);
    const std::vector<double> retries = CallTimes("GetTime");
    // With 2 s between attempts, a run of 5 s leaves room for at least two.
    ASSERT_GE(retries.size(), 2u);
    EXPECT_NEAR(retries[1] - retries[0], 2.0, 0.2);  // after the answer
    EXPECT_FALSE(mApplication->ServerTimeValid());

    TimeFails = false;
    mEndpoint.Calls.clear();
    mCallTimes.clear();
    // 3 s covers what is left of the 2 s retry wait, yet is far too short for a second regular
    // sync.
    RunFor(3.0);
    ASSERT_EQ(CountCalls("GetTime"), 1);
    EXPECT_TRUE(mApplication->ServerTimeValid());
    // The clock runs on by real time; at 120 s of it the next sync goes.
    engine::Time::SetTimeScale(0.0f);
    const double synced = CallTimes("GetTime")[0];
    // Runs up to 119 s after the sync, less what has already passed. If the sync went at 7 s and
    // it is now 9 s, this runs 117 s and stops at 126 s.
    RunFor(synced + 119.0 - engine::Time::realtimeSinceStartup());
    EXPECT_EQ(CountCalls("GetTime"), 1);
    // 10:00:00 from the service plus about 119 s is 10:01:59, so the bound allows one second for
    // frame steps and for the answer.
    EXPECT_GT(KilnApplication::UTCServerTime(), engine::DateTime(2030, 5, 1, 10, 1, 58, engine::DateTimeKind::Utc));
    // Goes on to 121 s, just past the point where the next sync is due.
    RunFor(2.0);
    EXPECT_EQ(CountCalls("GetTime"), 2);
    const std::vector<double> syncs = CallTimes("GetTime");
    EXPECT_NEAR(syncs[1] - syncs[0], 120.0, 0.2);
    engine::Time::SetTimeScale(1.0f);
}

}  // namespace
}  // namespace kiln::testing
