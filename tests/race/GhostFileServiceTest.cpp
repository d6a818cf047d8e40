// The ghost file service against a temporary data folder, a hand-stepped
// engine and a scripted ghost web service.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backend/client/GhostWebTransport.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "vehicles/VehicleCustomisationData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/storage/PersistentData.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ui/SubmitGhostScreen.h"
#include "core/records/Serializer.h"

namespace kiln {
namespace {

using Result = GhostFileService::GhostUploadResult;

// An empty component whose only use is to give the service a live object in the scene to run its
// routines on.
struct Host : engine::Component {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

// Answers each request with the next scripted reply; none left: no answer.
struct ScriptedWeb : backend::IGhostWebTransport {
    // A copy of what matters in a request, since the request itself ends with the Send call. The
    // headers are optional, so a header that was not sent can be told from an empty one.
    struct Sent {
        std::string Method;
        std::string Url;
        std::optional<std::string> Ticket;
        std::optional<std::string> ClientVersion;
        std::optional<std::string> ContentType;
        std::vector<std::uint8_t> Body;
    };
    std::vector<Sent> sent;
    std::deque<backend::GhostWebReply> replies;

    // Records the request and answers before returning, so the service has its reply within the
    // call. With an empty script the reply has an error text and is not marked as answered, which
    // the service reports as a connection error.
    void Send(engine::HttpRequest request, ReplyHandler onReply) override {
        sent.push_back({engine::HttpMethodName(request.Method()), request.Url(), request.FindHeader("Ticket"),
                        request.FindHeader("ClientVersion"), request.FindHeader("content-type"), request.Body()});
        backend::GhostWebReply reply;
        reply.Error = "no answer";
        if (!replies.empty()) {
            reply = replies.front();
            // Removed before onReply runs, so a handler that sends again at once would get the
            // next reply and not the same one.
            replies.pop_front();
        }
        onReply(reply);
    }
};

// Builds a reply that did arrive. A status other than 200 also carries an error text, so it is
// Answered that separates a refusal such as 404 from a lost connection.
backend::GhostWebReply Answer(int status, std::string body = std::string()) {
    backend::GhostWebReply reply;
    reply.Answered = true;
    reply.HttpStatus = status;
    reply.Body.assign(body.begin(), body.end());
    if (status != 200) reply.Error = "HTTP " + std::to_string(status);
    return reply;
}

// Makes a finished lap whose frames are default values. Id holds the owner, which is what paths
// and lookups go by, and Clear comes first so that the fields not set here have their reset
// values.
std::unique_ptr<Ghost> Lap(const std::string& owner, const std::string& track, std::int32_t time, int frames = 10) {
    auto ghost = std::make_unique<Ghost>();
    ghost->Clear();
    ghost->Id = owner;
    ghost->Name = owner + "'s lap";
    ghost->TrackId = track;
    ghost->SceneName = "Scene";
    ghost->Time = time;
    ghost->Finished = true;
    ghost->Frames.resize(static_cast<std::size_t>(frames));
    return ghost;
}

std::vector<std::uint8_t> Bytes(const Ghost& ghost) { return *GhostFileService::SerializeToBytes(ghost); }

// Which lap a body carries: "owner/track/time".
std::string LapOf(const std::vector<std::uint8_t>& body) {
    // Uses the service's own loader, so a body that it refuses shows up as "unreadable" in the
    // failed comparison.
    std::unique_ptr<Ghost> ghost = GhostFileService::LoadGhostFromStream(body);
    return ghost ? ghost->Id + "/" + ghost->TrackId + "/" + std::to_string(ghost->Time) : "unreadable";
}

class GhostFileServiceTest : public ::testing::Test {
protected:
    // The folder carries the name of the running test, so tests in parallel processes do not share
    // files.
    GhostFileServiceTest()
        : folder(std::filesystem::temp_directory_path() /
                 ("kiln-ghost-service-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
        // A run that was aborted may have left its files behind, and they would count as saved
        // ghosts.
        std::filesystem::remove_all(folder);
        files = std::make_unique<engine::PersistentData>(folder);
        host = engine::GameObject::Create("Application")->AddComponent<Host>();
        Make();
    }
    ~GhostFileServiceTest() override {
        // The service goes before the folder, so that nothing it still does can write into a
        // folder that is already gone.
        service.reset();
        std::filesystem::remove_all(folder);
    }

    // Builds a new service over the same folder, scripted replies and player data. Calling it
    // again inside a test plays a restart of the game: loaded ghosts and upload errors are gone,
    // the files remain.
    void Make() {
        GhostFileService::Environment environment;
        environment.Files = files.get();
        environment.RoutineHost = host;
        // Request URLs carry this in lower case, as k1ln.
        environment.TitleId = "K1LN";
        environment.PlayerId = "me";
        // A track result with this id, or with an empty one, counts as driven here; another id,
        // such as "phone" below, marks the lap as lying on another device.
        environment.DeviceId = "this-device";
        environment.SessionTicket = "ticket-1";
        environment.ClientVersion = 7;
        environment.ConnectionString = "http://127.0.0.1:9/";
        environment.Web = &web;
        environment.Player = &player;
        environment.RefreshStatistics = [this] { ++statisticsRefreshes; };
        service = std::make_unique<GhostFileService>(std::move(environment));
    }

    // Routines and retry waits advance only with engine frames, so ten frames of the default
    // length are one second of waiting.
    void Frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) engine.RunFrame(dt, dt);
    }
    // The time is part of the file name, so two laps of one track with different times are two
    // files.
    std::string Own(const std::string& track, std::int32_t time) const {
        return service->LocalGhostPath(track, "me", time);
    }
    void PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        // An encoded name may itself contain a slash, so the folder is everything up to the last
        // one and can lie deeper than the player's folder.
        files->CreateDirectory(path.substr(0, path.rfind('/')));
        files->WriteAllBytes(path, bytes);
    }
    // Player data with one track result per (track, time, device), each
    // marked as kept only on this device.
    void SetResults(std::vector<std::tuple<std::string, std::int32_t, std::string>> results) {
        PlayerData::Fields fields;
        // Emplaced even if the list is empty, because present but empty results differ from none
        // at all, which the cleanup treats differently.
        fields.TrackResults.emplace();
        for (const auto& [track, time, device] : results) {
            PlayerData::TrackResultData record;
            record.Time = time;
            record.DeviceId = device;
            fields.TrackResults->insert_or_assign(track, record);
        }
        player.SetBoundFields(std::move(fields));
        // The order counts: the refresh comes after the fields are handed over, and the statuses
        // are set last, on the results that the refresh has left.
        player.OnRefreshed();
        for (auto& [id, result] : player.MutableTrackResults()) result->SetStatus(GhostStatus::Local);
    }

    engine::Engine engine;
    engine::LogCapture log;
    std::filesystem::path folder;
    std::unique_ptr<engine::PersistentData> files;
    Host* host = nullptr;
    ScriptedWeb web;
    PlayerData player;
    int statisticsRefreshes = 0;
    // Declared last and so destroyed first, since its environment points to the files, the host,
    // the scripted web and the player data above.
    std::unique_ptr<GhostFileService> service;
};

TEST_F(GhostFileServiceTest, SavedGhostsLoadBackFromTheirFilesEvenOneFolderDeeper) {
    // "?" as the track makes the Base64 name hold a "/".
    for (const char* track : {"usa_easy_01", "?"}) {
        std::unique_ptr<Ghost> lap = Lap("me", track, 61230);
        ASSERT_TRUE(service->SaveGhost(*lap));
        EXPECT_TRUE(files->FileExists(Own(track, 61230)));
    }
    // The search begins behind the player's own folder, so a hit means that the slash belongs to
    // the encoded name.
    EXPECT_NE(Own("?", 61230).find('/', std::string("Data/me/").size()), std::string::npos);
    ASSERT_EQ(service->LoadedGhosts().size(), 2u);
    EXPECT_EQ(service->LoadedGhosts()[1]->Ghost->TrackId, "?");
    // Emptied so that the next load has to read the file instead of finding the lap in memory.
    service->UnloadGhosts();
    EXPECT_TRUE(service->LoadGhost("?", "me", 61230));
    // Another time, or another track's file under this name: nothing is added, the file stays.
    EXPECT_FALSE(service->LoadGhost("?", "me", 61240));
    // The path says t2 but the lap inside is from t3. The load compares the contents with what was
    // asked for and refuses them, yet does not treat the file as corrupt.
    PutFile(Own("t2", 5000), Bytes(*Lap("me", "t3", 5000)));
    EXPECT_FALSE(service->LoadGhost("t2", "me", 5000));
    EXPECT_TRUE(files->FileExists(Own("t2", 5000)));
    EXPECT_EQ(service->LoadedGhosts().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogType::Info, "Ghost mismatch. Version: 13 : 13. Track: t3 : t2."));
    // Others' ghosts lie in the temporary folder.
    EXPECT_EQ(service->LocalGhostPath("t", "rival", 1).rfind("Data/Temp/", 0), 0u);
}

TEST_F(GhostFileServiceTest, ACorruptLocalFileIsMovedAsideAndTheOthersStillLoad) {
    ASSERT_TRUE(service->SaveGhost(*Lap("me", "good", 1000)));
    std::vector<std::uint8_t> broken = Bytes(*Lap("me", "bad", 2000));
    // Cutting off the last five bytes leaves a file that begins correctly but cannot be read to
    // its end.
    broken.resize(broken.size() - 5);
    PutFile(Own("bad", 2000), broken);
    service->UnloadGhosts();
    EXPECT_FALSE(service->LoadGhost("bad", "me", 2000));
    EXPECT_TRUE(service->LoadGhost("good", "me", 1000));
    EXPECT_FALSE(files->FileExists(Own("bad", 2000)));
    // The damaged file is kept under a new name, so it no longer passes for a ghost but its data
    // is not lost.
    EXPECT_TRUE(files->FileExists(Own("bad", 2000) + ".corrupt"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Invalid or corrupt ghost file."));
    EXPECT_EQ(service->LoadedGhosts().size(), 1u);
}

TEST_F(GhostFileServiceTest, LoadedGhostsStaySortedByTimeAndShippedGhostsAreListedPerLoad) {
    GhostFileService::Environment environment = service->Env();
    // Only the first of the three entries may be listed: the second is a lap of another track and
    // the third, three bytes long, is no ghost at all.
    environment.ShippedGhosts = [](const std::string& folder) {
        EXPECT_EQ(folder, "Ghosts/t1/");
        return std::vector<std::vector<std::uint8_t>>{Bytes(*Lap("x", "t1", 3000)), Bytes(*Lap("y", "other", 1)),
                                                      {1, 2, 3}};
    };
    environment.PlayerId.clear();  // no owners' cars to look up
    service = std::make_unique<GhostFileService>(environment);
    service->AddGhost(Lap("a", "t1", 5000));
    // The handle takes the name Bee and the time 1000 in place of the lap's own values, so it
    // sorts first although the lap itself took 4000.
    service->AddGhost(Lap("b", "t1", 4000), "", "Bee", 1000);
    service->LoadAllAvailableTrackGhosts("t1");
    // A second load does not skip what is already listed, which is why 3000 appears twice below.
    service->LoadAllAvailableTrackGhosts("t1");
    std::vector<std::int32_t> times;
    for (const auto& handle : service->LoadedGhosts()) times.push_back(handle->Time);
    EXPECT_EQ(times, (std::vector<std::int32_t>{1000, 3000, 3000, 5000}));
    EXPECT_EQ(service->LoadedGhosts()[0]->Name, "Bee");
    // Shipped ghosts get the owner "Track", whatever id their file holds; here it was x.
    EXPECT_EQ(service->LoadedGhosts()[1]->Id, "Track");
    const std::int32_t key = service->LoadedGhosts()[1]->HashKey();
    EXPECT_EQ(service->GetLoadedGhost(key), service->LoadedGhosts()[1].get());
    // A replay target still holds the ghost after a discard unloads it (a
    // lap that ties the replayed best unloads that very ghost): it stays
    // readable until the race is taken down.
    const Ghost* replayed = service->LoadedGhosts()[1]->Ghost.get();
    // Both copies of the shipped ghost match this owner and time, and both go: four handles become
    // two.
    service->UnloadGhost("Track", 3000);
    EXPECT_FALSE(service->HasLoadedGhost(key));
    EXPECT_EQ(service->LoadedGhosts().size(), 2u);
    EXPECT_EQ(replayed->Time, 3000);
    service->UnloadGhosts();
    EXPECT_TRUE(service->LoadedGhosts().empty());
}

TEST_F(GhostFileServiceTest, SubscribersHearOnlyChangesAndDoublesAreWarned) {
    // Notes the state it sees at each call, so the vector shows the number of calls as well as
    // their values.
    struct Listener : IGhostFileServiceSubscriber {
        std::vector<bool> heard;
        void OnSyncStatusChanged(GhostFileService& s) override { heard.push_back(s.SyncingGhosts()); }
    } a, b;
    service->Subscribe(a);
    service->Subscribe(b);
    // The repeated entry is refused with a warning; otherwise a would hear each change twice.
    service->Subscribe(a);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
    service->SetSyncingGhosts(true);
    // The value does not change here, so nobody is called, and a ends up with two entries instead
    // of three.
    service->SetSyncingGhosts(true);
    service->Unsubscribe(b);
    service->SetSyncingGhosts(false);
    // b has already left the list, so this call gives the second warning.
    service->Unsubscribe(b);
    EXPECT_EQ(a.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.heard, (std::vector<bool>{true}));
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2);
}

TEST_F(GhostFileServiceTest, CleanupKeepsTheBestTimesAndTheSessionsBestAndVisitsDeeperFolders) {
    SetResults({{"a", 1000, ""}, {"?", 2000, ""}});
    MenuState menu;
    menu.ActiveRaceSession.emplace();
    menu.ActiveRaceSession->TrackId = "b";
    // This best is known only to the running session and is missing from the track results, yet
    // its file has to survive the cleanup.
    menu.ActiveRaceSession->PersonalBest = 3000;
    GhostFileService::Environment environment = service->Env();
    environment.Menu = &menu;
    service = std::make_unique<GhostFileService>(environment);
    // The cleanup decides by path, so the same contents serve for all files, even those of other
    // tracks.
    const std::vector<std::uint8_t> bytes = Bytes(*Lap("me", "a", 1000));
    const std::vector<std::string> kept = {Own("a", 1000), Own("?", 2000), Own("b", 3000)};
    // Two slower laps of tracks that have a best time, and one lap of a track without any result.
    const std::vector<std::string> removed = {Own("a", 1200), Own("?", 2100), Own("c", 5)};
    for (const auto& path : kept) PutFile(path, bytes);
    for (const auto& path : removed) PutFile(path, bytes);
    PutFile("Data/Temp/" + GhostFileService::ConstructLocalGhostFileName("K1LN", "a", "rival", 900), bytes);
    service->CleanupGhostDirectories();
    // The cleanup is spread over engine frames, so it needs some of them before the folders can be
    // checked.
    Frames(20);
    for (const auto& path : kept) EXPECT_TRUE(files->FileExists(path)) << path;
    for (const auto& path : removed) EXPECT_FALSE(files->FileExists(path)) << path;
    // No title data: no rating ghosts to keep, so the temporary folder is left alone.
    EXPECT_EQ(files->ListFiles("Data/Temp", "*.bytes").size(), 1u);
}

TEST_F(GhostFileServiceTest, CleanupWithoutTrackResultsLeavesTheOwnFolderAlone) {
    PutFile(Own("a", 1000), Bytes(*Lap("me", "a", 1000)));
    // Without results it is unknown which laps are the best ones. Taking that for an empty list
    // would delete each lap the player has.
    service->CleanupGhostDirectories();
    Frames(5);
    EXPECT_TRUE(files->FileExists(Own("a", 1000)));
}

TEST_F(GhostFileServiceTest, DownloadsRetryOnlyWhatMayBeRetried) {
    // 404: one request, false.
    std::vector<bool> results;
    // A 404 is a real answer, so asking again would be pointless and one request is enough.
    web.replies = {Answer(404)};
    service->DownloadPlayerGhost("t1", "rival", 4000, [&](bool loaded) { results.push_back(loaded); });
    Frames(3);
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(web.sent[0].Method, "GET");
    // The path holds the title in lower case, the first two letters of the player id as a folder
    // (ri for rival), the full id and the track.
    EXPECT_EQ(web.sent[0].Url, "http://127.0.0.1:9/FetchPlayerGhost/k1ln/ri/rival/t1");
    EXPECT_EQ(web.sent[0].Ticket, "ticket-1");
    EXPECT_EQ(web.sent[0].ClientVersion, "7");
    EXPECT_EQ(results, (std::vector<bool>{false}));

    // No answer: three requests 5 s apart, 5 s more, then false.
    web.sent.clear();
    results.clear();
    service->DownloadTrackGhost("t1", "legend", 3, 3500, [&](bool loaded) { results.push_back(loaded); });
    // The requests go out at about 0, 5 and 10 s. At 14 s the last wait is still running, so there
    // is no result; the next 20 frames pass the 15 s mark, where the caller hears false.
    Frames(140);  // 14 s
    EXPECT_EQ(web.sent.size(), 3u);
    EXPECT_TRUE(results.empty());
    Frames(20);
    EXPECT_EQ(web.sent.size(), 3u);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    // The last part joins the arguments 3, legend and 3500 in that order.
    EXPECT_EQ(web.sent[0].Url, "http://127.0.0.1:9/FetchTrackGhost/k1ln/t1/3_legend_3500");

    // A good answer is written to the temporary folder and loaded; one of
    // another time stays on disk, unloaded.
    results.clear();
    const std::vector<std::uint8_t> good = Bytes(*Lap("rival", "t1", 4000));
    // Both replies carry the same lap with a time of 4000, so the second download, which asked for
    // 4100, receives a lap that does not fit.
    web.replies = {Answer(200, std::string(good.begin(), good.end())), Answer(200, std::string(good.begin(), good.end()))};
    service->DownloadPlayerGhost("t1", "rival", 4000, [&](bool loaded) { results.push_back(loaded); });
    service->DownloadPlayerGhost("t1", "rival", 4100, [&](bool loaded) { results.push_back(loaded); });
    Frames(3);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_TRUE(files->FileExists(service->LocalGhostPath("t1", "rival", 4100)));
    EXPECT_EQ(service->LoadedGhosts().size(), 1u);

    // Already loaded from its file: no request.
    web.sent.clear();
    results.clear();
    service->DownloadPlayerTrackGhost("rival", "t1", 4000, 4000, [&](bool loaded) { results.push_back(loaded); });
    // The result is there without a single frame, because the lap is found among the loaded
    // ghosts.
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_TRUE(web.sent.empty());
}

TEST_F(GhostFileServiceTest, UploadResultsFollowTheAnswer) {
    // The error code in the body overrides the status: a plain 500 is sent up to three times, a
    // 500 with this code only once.
    const std::string notRetryable = R"({"HttpCode":400,"Error":"1001"})";  // InvalidParams
    const struct {
        std::vector<backend::GhostWebReply> replies;
        Result expected;
        std::size_t requests;
    } cases[] = {
        {{Answer(200)}, Result::Success, 1},
        {{Answer(403)}, Result::Forbidden, 1},
        {{Answer(400)}, Result::Rejected, 1},
        {{Answer(404)}, Result::Rejected, 1},
        {{Answer(500, notRetryable)}, Result::Rejected, 1},
        {{Answer(500), Answer(500), Answer(200)}, Result::Success, 3},
        {{}, Result::ConnectionError, 3},
    };
    std::int32_t time = 7000;
    for (const auto& c : cases) {
        // A lap of its own per case: an accepted lap is never sent again.
        ++time;
        ASSERT_TRUE(service->SaveGhost(*Lap("me", "t1", time)));
        web.sent.clear();
        web.replies.assign(c.replies.begin(), c.replies.end());
        std::vector<Result> results;
        service->SyncIndividualGhost("t1", "me", time, [&](Result r) { results.push_back(r); });
        // 20 s leave room for three attempts with the waits between them.
        Frames(200);
        EXPECT_EQ(results, (std::vector<Result>{c.expected})) << GhostUploadResultName(c.expected);
        EXPECT_EQ(web.sent.size(), c.requests) << GhostUploadResultName(c.expected);
    }
    // The requests are cleared for each case, so these checks see those of the last one, where
    // nothing answered and time has reached 7007.
    ASSERT_FALSE(web.sent.empty());
    EXPECT_EQ(web.sent[0].Method, "PUT");
    EXPECT_EQ(web.sent[0].Url, "http://127.0.0.1:9/VerifyGhost/k1ln");
    EXPECT_EQ(web.sent[0].ContentType, "application/octet-stream; charset=UTF-8");
    EXPECT_EQ(LapOf(web.sent[0].Body), "me/t1/" + std::to_string(time));
    EXPECT_EQ(service->UploadErrors().at("t1"), Result::ConnectionError);

    // A second single upload while one runs is refused at once; a missing file is reported.
    web.sent.clear();
    std::vector<Result> results;
    service->SyncIndividualGhost("t1", "me", time, [&](Result r) { results.push_back(r); });
    // The first upload has not finished, so this one fails within the call, before any frame has
    // run.
    service->SyncIndividualGhost("t1", "me", time, [&](Result r) { results.push_back(r); });
    EXPECT_EQ(results, (std::vector<Result>{Result::ConnectionError}));
    Frames(200);
    // An accepted lap asked for again answers at once, without a request.
    web.sent.clear();
    results.clear();
    // 7001 is the lap of the first case, which was accepted with 200.
    service->SyncIndividualGhost("t1", "me", 7001, [&](Result r) { results.push_back(r); });
    Frames(3);
    EXPECT_EQ(results, (std::vector<Result>{Result::Success}));
    EXPECT_TRUE(web.sent.empty());
    service->SyncIndividualGhost("t9", "me", 1, [&](Result r) { results.push_back(r); });
    Frames(2);
    EXPECT_EQ(results.back(), Result::MissingLocalFile);
}

TEST_F(GhostFileServiceTest, TheQueueUploadsEachOwnFileOnceAndMarksTheMissingOnes) {
    // One result for each outcome: t1 has its file, t2 was driven here but has none, t3 belongs to
    // another device, t4's file holds somebody else's lap, and t5 is already on the server.
    SetResults({{"t1", 1000, ""}, {"t2", 2000, "this-device"}, {"t3", 3000, "phone"}, {"t4", 4000, ""},
                {"t5", 5000, ""}});
    player.FindTrackResult("t5")->SetStatus(GhostStatus::Cloud);
    PutFile(Own("t1", 1000), Bytes(*Lap("me", "t1", 1000)));
    PutFile(Own("t4", 4000), Bytes(*Lap("rival", "t4", 4000)));  // not the player's lap
    PutFile(Own("t5", 5000), Bytes(*Lap("me", "t5", 5000)));      // the server has it
    struct Listener : IGhostFileServiceSubscriber {
        std::vector<bool> heard;
        void OnSyncStatusChanged(GhostFileService& s) override { heard.push_back(s.SyncingGhosts()); }
    } listener;
    service->Subscribe(listener);
    web.replies = {Answer(200)};
    service->RebuildUploadQueue();
    // Only t1 and t4 are queued, as both are local and have a file. That t4's file holds the wrong
    // lap comes out later, when the run reads it.
    EXPECT_EQ(service->PendingGhostUploadQueue().size(), 2u);
    EXPECT_EQ(player.FindTrackResult("t2")->Status(), GhostStatus::Missing);
    EXPECT_EQ(player.FindTrackResult("t3")->Status(), GhostStatus::OtherDevice);
    // A rebuild during the run changes nothing.
    service->RebuildUploadQueue();
    Frames(50);
    EXPECT_FALSE(service->QueueRunning());
    ASSERT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(LapOf(web.sent[0].Body), "me/t1/1000");
    EXPECT_EQ(service->UploadErrors().at("t4"), Result::MissingLocalFile);
    // A file under the player's path that holds another owner's lap is taken away, and its track
    // is then reported as having no local file.
    EXPECT_FALSE(files->FileExists(Own("t4", 4000)));
    EXPECT_EQ(service->UploadErrorCount(), 1);
    EXPECT_EQ(statisticsRefreshes, 1);
    EXPECT_EQ(listener.heard, (std::vector<bool>{true, false}));
    // The listener is a local variable and the service outlives the test body, so it has to leave
    // the list before it goes out of scope.
    service->Unsubscribe(listener);
}

TEST_F(GhostFileServiceTest, AFailedUploadIsSentAgainByTheNextRunOfANewService) {
    SetResults({{"t1", 1000, ""}});
    PutFile(Own("t1", 1000), Bytes(*Lap("me", "t1", 1000)));
    // The script is empty, so each of the three attempts ends without an answer and the error is
    // recorded for t1.
    service->RebuildUploadQueue();  // no answer at all
    Frames(200);
    EXPECT_EQ(web.sent.size(), 3u);
    EXPECT_EQ(service->UploadErrors().at("t1"), Result::ConnectionError);
    // A restart: the file is still there and goes out once the service answers.
    Make();
    web.sent.clear();
    web.replies = {Answer(200)};
    service->RebuildUploadQueue();
    Frames(50);
    EXPECT_EQ(web.sent.size(), 1u);
    EXPECT_EQ(service->UploadErrorCount(), 0);
}

TEST_F(GhostFileServiceTest, TheTicketGoesOnlyToHttpsOrThisMachine) {
    EXPECT_TRUE(GhostFileService::CanSendTicketTo("https://ghosts.example.com/"));
    EXPECT_TRUE(GhostFileService::CanSendTicketTo("http://localhost:8080/"));
    EXPECT_FALSE(GhostFileService::CanSendTicketTo("http://ghosts.example.com/"));
    GhostFileService::Environment environment = service->Env();
    // A plain http address on another host. No request goes out at all, not even one without the
    // ticket, and the download ends with false.
    environment.ConnectionString = "http://ghosts.example.com/";
    service = std::make_unique<GhostFileService>(environment);
    bool answered = false;
    // answered becomes true only if the callback runs and reports a failure, so a download that
    // never ends would fail the test as well.
    service->DownloadPlayerGhost("t1", "r", 1, [&](bool loaded) { answered = !loaded; });
    Frames(200);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(web.sent.empty());
}

TEST_F(GhostFileServiceTest, EachGhostGetsTheCarItsOwnerDrives) {
    // One region of the class "muscle" (default car m1) and one track in it.
    TitleData title;
    TitleData::Fields fields;
    fields.Parameters.emplace();
    TitleData::RegionData region;
    region.RaceType = RaceType::Campaign;
    region.IconImageId = "icon";
    region.VehicleClassId = "muscle";
    region.DefaultVehicleId = "m1";
    fields.RegionData.insert_or_assign("r", region);
    TitleData::TierData tier;
    tier.RegionId = "r";
    tier.BackgroundImageId = "bg";
    fields.TierData.insert_or_assign("t", tier);
    TitleData::TrackData track;
    track.RegionId = "r";
    track.TierId = "t";
    track.SceneName = "scene";
    track.RaceType = RaceType::Campaign;
    track.MedalTimes = {80000, 70000, 60000};
    fields.TrackData.insert_or_assign("a0", track);
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    VehicleCustomisationData catalogue;
    VehicleCustomisationData::CustomisationVehicleData car;
    // Both cars belong to the region's class, so either may come up in a random choice, while m2
    // can be told from the default m1.
    car.VehicleClassId = "muscle";
    catalogue.SetSourceData({{"m1", car}, {"m2", car}}, {});
    catalogue.RebuildForTests();

    // What each rival keeps as "VisualCustomisationState".
    std::map<std::string, std::optional<std::string>> states = {
        {"equipped", R"({"EquippedVehicleIds":{"muscle":"m2"},"VehicleSetupData":{"m2":{}}})"},
        {"no-looks", R"({"EquippedVehicleIds":{"muscle":"m2"}})"},
        {"nothing", std::nullopt},
        {"garbled", "{not json"},
    };
    GhostFileService::Environment environment = service->Env();
    environment.Title = &title;
    environment.Catalogue = &catalogue;
    std::vector<std::string> asked;
    // Reports success for each id, even for "nothing", whose value is empty: the request worked,
    // but the player has stored no state. The ids are noted to show later who was looked up.
    environment.FetchVisualCustomisationState = [&](const std::string& id, auto done) {
        asked.push_back(id);
        done(true, states[id]);
    };
    service = std::make_unique<GhostFileService>(environment);

    // Adds a lap, runs two frames in which the service finds its car, and reads the car from the
    // handle that AddGhost returned. "none" means a handle without a setup, "?" a setup without a
    // vehicle id.
    const auto carOf = [&](const std::string& owner, const std::string& trackId) -> std::string {
        GhostHandle& handle = service->AddGhost(Lap(owner, trackId, 1000 + static_cast<int>(asked.size())));
        Frames(2);
        return handle.VehicleSetup ? handle.VehicleSetup->VehicleId().value_or("?") : "none";
    };
    EXPECT_EQ(carOf("equipped", "a0"), "m2");
    // The equipped id is enough to settle the car, even if no setup data came with it.
    EXPECT_EQ(carOf("no-looks", "a0"), "m2");
    const std::string random = carOf("nothing", "a0");
    EXPECT_TRUE(random == "m1" || random == "m2") << random;
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Using random setup for nothing - a0"));
    const std::string garbled = carOf("garbled", "a0");
    EXPECT_TRUE(garbled == "m1" || garbled == "m2") << garbled;
    // "Track" is the owner given to shipped ghosts. There is no player behind it to ask, so the
    // car is a random one of the class.
    const std::string shipped = carOf("Track", "a0");
    EXPECT_TRUE(shipped == "m1" || shipped == "m2") << shipped;
    // The player's own ghost: the car equipped for the class, else the region's default.
    EXPECT_EQ(carOf("me", "a0"), "m1");
    // A ghost of a track the title data does not know keeps no car.
    EXPECT_EQ(carOf("equipped", "gone"), "none");
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "No matching track data for gone"));
    // Neither "Track" nor the player is looked up, and the rival on the unknown track is not asked
    // about a second time.
    EXPECT_EQ(asked, (std::vector<std::string>{"equipped", "no-looks", "nothing", "garbled"}));
}

// Counts the saves of a record.
struct CountingSerializer : Serializer {
    int saves = 0;
    // Counts and reports success in one expression, as the count is at least 1 after the first
    // call.
    bool Serialize(Serializable&) override { return ++saves > 0; }
    bool Deserialize(Serializable&) override { return true; }
};

TEST_F(GhostFileServiceTest, TheSubmitScreenUploadsAPersonalBestOnceAndRetriesOnlyWhatFailed) {
    MenuState menu;
    auto saves = std::make_shared<CountingSerializer>();
    menu.SetSerializer(saves);
    menu.StartRaceSession("t1", RaceType::Campaign, -1);
    // These two fields are set by hand to the state after a race that ended in a personal best.
    menu.ActiveRaceSession->LastFinishTime = 7000;
    menu.ActiveRaceSession->WasPBRun = true;
    ASSERT_TRUE(service->SaveGhost(*Lap("me", "t1", 7000)));
    SubmitGhostController screen;
    screen.GhostService = service.get();
    screen.Menu = &menu;
    screen.PlayerId = "me";

    // Rejected: no retry, no tap to go on.
    web.replies = {Answer(400)};
    screen.BeginSync();
    Frames(5);
    EXPECT_FALSE(screen.CanContinue());
    EXPECT_FALSE(screen.AwaitingRefresh());
    // Accepted: only the statistics refresh is left, and a retry repeats only that.
    Frames(5);
    web.replies = {Answer(200)};
    screen.BeginSync();
    Frames(5);
    EXPECT_TRUE(screen.AwaitingRefresh());
    // One request was rejected and one accepted. The count is still two after the next BeginSync,
    // which shows that the accepted lap is not sent again.
    EXPECT_EQ(web.sent.size(), 2u);
    // A failed refresh keeps the player on the screen although the lap itself has arrived; only a
    // successful refresh opens the way on.
    screen.OnRefreshComplete(false);
    EXPECT_FALSE(screen.CanContinue());
    screen.BeginSync();
    Frames(5);
    EXPECT_EQ(web.sent.size(), 2u);
    screen.OnRefreshComplete(true);
    EXPECT_TRUE(screen.CanContinue());

    // Discarding keeps the file, unloads the run's ghost and restarts the session with the stored best.
    ASSERT_FALSE(service->LoadedGhosts().empty());
    screen.DiscardAndContinue();
    EXPECT_TRUE(files->FileExists(Own("t1", 7000)));
    EXPECT_TRUE(service->LoadedGhosts().empty());
    ASSERT_TRUE(menu.ActiveRaceSession);
    EXPECT_EQ(menu.ActiveRaceSession->TrackId, "t1");
    // No best is stored for t1 in this test, so the new session starts with -1, and the 7000 of
    // the discarded run is gone from it.
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, -1);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
    // One save in the whole test, with the StartRaceSession call at the top included.
    EXPECT_EQ(saves->saves, 1);
}

}  // namespace
}  // namespace kiln
