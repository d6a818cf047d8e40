// The ghost web service routes over loopback HTTP: ticket and owner
// checks, the upload checks and size limit, and what a verified upload
// changes.

#include "BackendServiceFixture.h"

#include "engine/io/BinaryWriter.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace backend::testing {
namespace {

using engine::Json;

// A ghost file in the layout the game writes (version 13), with the fields
// the checks look at open to change, bad values included.
struct GhostFile {
    // The defaults describe a lap that passes the checks once Id is set, so a test changes just
    // the field it is about.
    std::int32_t Version = 13;
    // Empty until filled in; Mine() sets it to the signed-in player, which the owner check
    // compares with the ticket.
    std::string Id;
    std::string Name = "Driver";
    std::string TrackId = "usa_easy_01";
    std::string SceneName = "USA_Easy";
    std::int32_t Time = 45000;
    bool Finished = true;
    std::optional<std::int32_t> FrameCount;  // none: one per step of the lap
    std::string Date = "2024-01-02T03:04:05.0000000Z";
    std::int32_t FrameRate = 120;
    std::size_t ExtraBytes = 0;

    // Writes the fields in file order, then one 27-byte record per frame. The default lap of 45000
    // ms gives 45000 * 120 / 1000 = 5400 frames, or 145800 bytes of frame data, well under the
    // limit set in SetUp.
    std::string Bytes() const {
        engine::BinaryWriter writer;
        // The LL makes the product 64-bit; in 32 bits it would overflow for times above about 17.9
        // million ms. The 120 is fixed, so changing FrameRate alters the header field but not the
        // number of frames.
        const std::int32_t frames = FrameCount.value_or(static_cast<std::int32_t>(Time * 120LL / 1000));
        writer.WriteInt32(Version);
        writer.WriteString(Id);
        writer.WriteString(Name);
        writer.WriteString(TrackId);
        writer.WriteString(SceneName);
        writer.WriteInt32(Time);
        writer.WriteBoolean(Finished);
        writer.WriteInt32(frames);
        writer.WriteString(Date);
        writer.WriteInt32(FrameRate);
        // A negative FrameCount is written to the header as it stands, but no frames follow it.
        for (std::int32_t i = 0; i < frames; ++i) {
            for (int b = 0; b < 27; ++b) {
                writer.WriteByte(b == 23 ? static_cast<std::uint8_t>(i % 127) : 0);  // throttle, so frames differ
            }
        }
        // Bytes past the last frame, which the declared frame count does not cover.
        for (std::size_t i = 0; i < ExtraBytes; ++i) {
            writer.WriteByte(0x7f);
        }
        // Built from iterators rather than a C string, because the content is full of zero bytes
        // that must be kept.
        const auto bytes = writer.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }
};

class BackendGhostServiceTest : public ::testing::Test {
protected:
    // The harness is started before the client is made, since the client needs its port. The login
    // comes last and leaves mPlayer and mTicket as the default driver for the tests.
    void SetUp() override {
        BackendServiceSettings settings = mHarness.DefaultSettings();
        // Set here so that the oversize test can go exactly one byte beyond a known limit.
        settings.MaxGhostBytes = 512 * 1024;
        mHarness.Start(settings);
        mHttp = std::make_unique<httplib::Client>("127.0.0.1", mHarness.Port());
        std::tie(mPlayer, mTicket) = LogIn("ghost-driver");
    }

    // Calls the service directly instead of over HTTP. CreateAccount lets a new device id sign in
    // at once, so each distinct id gives a test another player. Returns the player id and the
    // session ticket, both empty if the reply lacks them.
    std::pair<std::string, std::string> LogIn(const std::string& deviceId) {
        const ServiceReply reply = mHarness.Service().Process(PlayFabCall{
            "/Client/LoginWithAndroidDeviceID", Json{{"AndroidDeviceId", deviceId}, {"CreateAccount", true}}.dump(), {}});
        const PlayFabReply decoded = DecodeReply("login", reply.Body.value_or(""), reply.HttpStatus);
        EXPECT_FALSE(decoded.Error.has_value());
        return {decoded.Data.value("PlayFabId", ""), decoded.Data.value("SessionTicket", "")};
    }

    httplib::Headers Headers(const std::string& ticket) const {
        return {{"Ticket", ticket}, {"ClientVersion", "1"}};
    }

    // The result is false when no HTTP answer arrived at all, so it must be tested before use
    // wherever the connection may fail.
    httplib::Result Upload(const std::string& bytes, const std::string& ticket) {
        return mHttp->Put("/VerifyGhost/k1ln", Headers(ticket), bytes, "application/octet-stream; charset=UTF-8");
    }
    httplib::Result Upload(const GhostFile& ghost) { return Upload(ghost.Bytes(), mTicket); }

    // The path repeats the first two characters of the player id as a folder of its own, ahead of
    // the full id.
    httplib::Result FetchPlayer(const std::string& player, const std::string& track, const std::string& ticket) {
        return mHttp->Get(("/FetchPlayerGhost/k1ln/" + player.substr(0, 2) + "/" + player + "/" + track).c_str(),
                          Headers(ticket));
    }
    // The name has the form number_player_time, such as 37_<player>_45000.
    httplib::Result FetchTrack(const std::string& track, const std::string& name, const std::string& ticket) {
        return mHttp->Get(("/FetchTrackGhost/k1ln/" + track + "/" + name).c_str(), Headers(ticket));
    }

    GhostFile Mine() const {
        GhostFile ghost;
        ghost.Id = mPlayer;
        return ghost;
    }

    // Reads the store directly, so a test sees what an upload changed without relying on a route.
    // The value is 2147483647 minus the lap time, which makes a faster lap the higher score: 45000
    // ms gives 2147438647 and 44000 ms gives 2147439647. No row yields nullopt.
    std::optional<std::int64_t> TrackStatistic() {
        auto tx = mHarness.Service().Store().Begin();
        SqliteStatement statement =
            tx.Prepare("SELECT value FROM statistics WHERE player_id = ?1 AND name = 'usa_easy_01_time'");
        statement.Bind(1, mPlayer);
        return statement.Step() ? std::optional<std::int64_t>(statement.Int64(0)) : std::nullopt;
    }

    // Declared before the client so that it is destroyed after it.
    ServiceHarness mHarness{TransportKind::Http};
    std::unique_ptr<httplib::Client> mHttp;
    std::string mPlayer;
    std::string mTicket;
};

TEST_F(BackendGhostServiceTest, AVerifiedGhostIsServedAndRanked) {
    const GhostFile ghost = Mine();
    auto uploaded = Upload(ghost);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->status, 200);
    EXPECT_EQ(TrackStatistic(), 2147483647 - 45000);

    auto own = FetchPlayer(mPlayer, "usa_easy_01", mTicket);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_EQ(own->body, ghost.Bytes());

    // Anyone signed in may fetch it as a rated ghost, by its time.
    const auto [otherPlayer, otherTicket] = LogIn("ghost-watcher");
    auto rated = FetchTrack("usa_easy_01", "37_" + mPlayer + "_45000", otherTicket);
    ASSERT_TRUE(rated);
    EXPECT_EQ(rated->status, 200);
    EXPECT_EQ(rated->body, ghost.Bytes());
    // The time in the name has to match the stored lap; one millisecond off finds nothing.
    EXPECT_EQ(FetchTrack("usa_easy_01", "37_" + mPlayer + "_45001", otherTicket)->status, 404);
    EXPECT_EQ(FetchPlayer(otherPlayer, "usa_easy_01", otherTicket)->status, 404);

    // A slower lap keeps the faster one; a faster lap replaces it.
    GhostFile slower = Mine();
    slower.Time = 50000;
    // A lap that does not improve the record is still answered with 200; the status tells that it
    // was verified, not that it was stored.
    EXPECT_EQ(Upload(slower)->status, 200);
    EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_01", mTicket)->body, ghost.Bytes());
    EXPECT_EQ(TrackStatistic(), 2147483647 - 45000);
    GhostFile faster = Mine();
    faster.Time = 44000;
    EXPECT_EQ(Upload(faster)->status, 200);
    EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_01", mTicket)->body, faster.Bytes());
    EXPECT_EQ(TrackStatistic(), 2147483647 - 44000);
    EXPECT_EQ(Upload(faster)->status, 200);  // the same upload again is fine
}

TEST_F(BackendGhostServiceTest, EveryRouteRefusesABadTicket) {
    // With a ghost in place, the 403s below cannot be confused with the 404 for a missing one. It
    // also shows that mTicket works before the clock moves.
    ASSERT_EQ(Upload(Mine())->status, 200);
    const std::string expired = mTicket;
    // The last ticket is a real one with a character added, so matching just its beginning would
    // not be enough.
    for (const std::string& ticket : {std::string(), std::string("not-a-ticket"), mTicket + "0"}) {
        EXPECT_EQ(Upload(Mine().Bytes(), ticket)->status, 403) << ticket;
        EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_01", ticket)->status, 403) << ticket;
        EXPECT_EQ(FetchTrack("usa_easy_01", "0_" + mPlayer + "_45000", ticket)->status, 403) << ticket;
    }
    // Sends no headers at all, unlike the empty ticket above, which still sends the header.
    auto noHeader = mHttp->Get(("/FetchPlayerGhost/k1ln/" + mPlayer.substr(0, 2) + "/" + mPlayer + "/usa_easy_01").c_str());
    EXPECT_EQ(noHeader->status, 403);
    // Kept to the end, because the ticket that worked so far is refused from here on.
    mHarness.Advance(engine::TimeSpan(1, 0, 0, 0));
    EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_01", expired)->status, 403);
}

TEST_F(BackendGhostServiceTest, OnlyTheDriverMayUploadTheirLap) {
    const auto [otherPlayer, otherTicket] = LogIn("ghost-impostor");
    GhostFile someoneElses = Mine();  // names mPlayer
    // Both the file and the ticket are valid by themselves; they just belong to different players,
    // hence 403 and not the 400 of a bad file.
    auto refused = Upload(someoneElses.Bytes(), otherTicket);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_01", mTicket)->status, 404);
    EXPECT_FALSE(TrackStatistic().has_value());
}

TEST_F(BackendGhostServiceTest, UploadsThatFailTheChecksAreRefused) {
    // What names the case in a failure message; Change spoils a fresh valid ghost, so one case
    // does not affect the next.
    struct Case {
        const char* What;
        std::function<void(GhostFile&)> Change;
    };
    // The default lap has 5400 frames, so 5400 - 241 = 5159 is one short of the lowest count
    // accepted. The upper case, 7200 + 601 = 7801 frames, takes 210627 bytes, so the size limit is
    // not what refuses it. In the name, C3 opens a two-byte UTF-8 sequence that 28 cannot
    // complete.
    const Case cases[] = {
        {"version 12", [](GhostFile& g) { g.Version = 12; }},
        {"version 14", [](GhostFile& g) { g.Version = 14; }},
        {"unknown track", [](GhostFile& g) { g.TrackId = "nowhere"; }},
        {"not finished", [](GhostFile& g) { g.Finished = false; }},
        {"no time", [](GhostFile& g) { g.Time = 0; }},
        {"negative time", [](GhostFile& g) { g.Time = -1; g.FrameCount = 10; }},
        {"other frame rate", [](GhostFile& g) { g.FrameRate = 60; }},
        {"too few frames", [](GhostFile& g) { g.FrameCount = 5400 - 241; }},
        {"more frames than the qualifying time allows", [](GhostFile& g) { g.FrameCount = 7200 + 601; }},
        {"negative frame count", [](GhostFile& g) { g.FrameCount = -1; }},
        {"trailing bytes", [](GhostFile& g) { g.ExtraBytes = 3; }},
        {"a date that is none", [](GhostFile& g) { g.Date = "yesterday"; }},
        {"a name that is not UTF-8", [](GhostFile& g) { g.Name = "\xC3\x28"; }},
    };
    for (const Case& c : cases) {
        GhostFile ghost = Mine();
        c.Change(ghost);
        auto refused = Upload(ghost);
        ASSERT_TRUE(refused) << c.What;
        EXPECT_EQ(refused->status, 400) << c.What << ": " << refused->body;
    }
    const std::string whole = Mine().Bytes();
    // One byte is missing from the last frame, while the header still declares all 5400.
    EXPECT_EQ(Upload(whole.substr(0, whole.size() - 1), mTicket)->status, 400);  // cut short
    // Ends inside the header, before any frame.
    EXPECT_EQ(Upload(whole.substr(0, 20), mTicket)->status, 400);
    EXPECT_EQ(Upload("", mTicket)->status, 400);
    EXPECT_EQ(Upload(std::string(512 * 1024 + 1, '\0'), mTicket)->status, 400);  // beyond the size limit
    // Has to come before the upload below, which is accepted and creates the statistic.
    EXPECT_FALSE(TrackStatistic().has_value());

    // Frames at the edges of the tolerance pass.
    GhostFile edge = Mine();
    // 240 frames short, two seconds at 120 a second, is still accepted; the case above with 241 is
    // not.
    edge.FrameCount = 5400 - 240;
    EXPECT_EQ(Upload(edge)->status, 200);
}

TEST_F(BackendGhostServiceTest, PathsThatNameNoGhostAreNotFound) {
    ASSERT_EQ(Upload(Mine())->status, 200);
    // Player and track are right and have a ghost; the folder alone does not match the id.
    const std::string wrongPrefix = "/FetchPlayerGhost/k1ln/ZZ/" + mPlayer + "/usa_easy_01";
    EXPECT_EQ(mHttp->Get(wrongPrefix.c_str(), Headers(mTicket))->status, 404);
    EXPECT_EQ(FetchPlayer(mPlayer, "usa_easy_02", mTicket)->status, 404);
    // In turn: a first part that is no number, a time that is no number, an empty player, a
    // missing part, and a lone number. A malformed name is answered as not found, not as a bad
    // request.
    for (const std::string& name : {"x_" + mPlayer + "_45000", "0_" + mPlayer + "_x", std::string("0__45000"), std::string("0_45000"), std::string("0")}) {
        EXPECT_EQ(FetchTrack("usa_easy_01", name, mTicket)->status, 404) << name;
    }
    // The upload path exists for PUT; a GET on it is not found.
    EXPECT_EQ(mHttp->Get("/VerifyGhost/k1ln", Headers(mTicket))->status, 404);
    EXPECT_EQ(mHttp->Get("/Elsewhere", Headers(mTicket))->status, 404);
    // Another title keeps its own ghosts.
    EXPECT_EQ(mHttp->Get(("/FetchPlayerGhost/other/" + mPlayer.substr(0, 2) + "/" + mPlayer + "/usa_easy_01").c_str(),
                         Headers(mTicket))
                  ->status,
              404);
}

TEST_F(BackendGhostServiceTest, InjectedFaultsTakeTheShapesTheClientJudges) {
    InjectedFault judged;
    judged.HttpStatus = 500;
    judged.Error = PlayFabErrorCode::InvalidParams;
    // The fault is used up by one call, so the later upload to the same route meets only the fault
    // set for it.
    judged.Times = 1;
    mHarness.Service().InjectFault("VerifyGhost", judged);
    auto answer = Upload(Mine());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    // HttpCode is a JSON number but Error is the code as a string, and the comparison holds both
    // to their types.
    EXPECT_EQ(engine::ParseJson(answer->body), (Json{{"HttpCode", 500}, {"Error", "1000"}}));
    EXPECT_FALSE(TrackStatistic().has_value());

    InjectedFault forbidden;
    forbidden.HttpStatus = 403;
    forbidden.Times = 1;
    mHarness.Service().InjectFault("FetchPlayerGhost", forbidden);
    auto refused = FetchPlayer(mPlayer, "usa_easy_01", mTicket);
    EXPECT_EQ(refused->status, 403);
    // No Error was set on this fault, so the answer is the bare status without a JSON body.
    EXPECT_TRUE(refused->body.empty());

    InjectedFault drop;
    drop.DropReply = true;
    drop.Times = 1;
    mHarness.Service().InjectFault("VerifyGhost", drop);
    auto dropped = Upload(Mine());
    // The result is false because no response came back, which differs from an error status.
    EXPECT_FALSE(dropped);
    EXPECT_EQ(TrackStatistic(), 2147483647 - 45000);  // it ran; only the answer was lost
}

TEST_F(BackendGhostServiceTest, ADailyRacesLapIsCheckedAgainstTheTrackItsScheduleEntryNames) {
    BackendServiceSettings settings = mHarness.DefaultSettings();
    settings.ContentFolder = std::filesystem::path(KILN_FIXTURES_DIR) / "backend-game";
    // Restarts with other content, so the client, player and ticket from SetUp are all replaced
    // before use.
    mHarness.Start(settings);
    mHttp = std::make_unique<httplib::Client>("127.0.0.1", mHarness.Port());
    std::tie(mPlayer, mTicket) = LogIn("daily-driver");
    const engine::DateTime now = mHarness.Now();
    char running[32];
    // Zero padding keeps the date at eight digits, as in daily_20240102. The harness clock
    // supplies it, so the race is the one running for the service.
    std::snprintf(running, sizeof running, "daily_%04d%02d%02d", now.Year(), now.Month(), now.Day());

    // Taken after the new login, so it carries the new player's id.
    GhostFile ghost = Mine();
    ghost.TrackId = running;
    ghost.Time = 60000;
    auto uploaded = Upload(ghost);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->status, 200) << uploaded->body;
    {
        // The block ends the transaction's scope before the next uploads need the store.
        auto tx = mHarness.Service().Store().Begin();
        EXPECT_EQ(ReadStatistics(tx, mPlayer, StringList{running}).at(0).Value, 2147483647 - 60000);
    }

    // The daily record's qualifying time (71250 ms) bounds the frames, and a
    // race the schedule does not hold is no track.
    ghost.FrameCount = 71250 * 120 / 1000 + 5 * 120 + 1;
    // 71250 * 120 / 1000 = 8550 frames, plus 600 for five seconds, plus one: 9151 is just beyond
    // the bound.
    EXPECT_EQ(Upload(ghost)->status, 400);
    // Back to the 7200 frames that follow from 60000 ms, so the track is the only thing wrong in
    // the last upload.
    ghost.FrameCount.reset();
    ghost.TrackId = "daily_19990101";
    EXPECT_EQ(Upload(ghost)->status, 400);
}

}  // namespace
}  // namespace backend::testing
