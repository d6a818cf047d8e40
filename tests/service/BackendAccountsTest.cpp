// Accounts and sessions of the local service: log-ins, tickets, e-mail
// accounts and their password hashes, links, account reads, recovery.

#include "BackendServiceFixture.h"

#include "engine/storage/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace backend::testing {
namespace {

using engine::Json;

// Exercises accounts and sessions of the local service at three depths. The TEST_P cases go
// through the client library: a request struct and a member pointer go into Call, and the outcome
// holds either a Result or an Error. The BackendTicketTest cases each start a harness of their own
// and push plain paths, JSON bodies and headers into Process through Raw, with LogInRaw fetching
// the ticket that later calls carry in X-Authorization. The storage case also searches the bytes
// of the database file once its service is gone, then starts a second service on the same file.
class BackendAccountsTest : public BackendServiceTest {};
KILN_BACKEND_BOTH_TRANSPORTS(BackendAccountsTest);

TEST_P(BackendAccountsTest, ADeviceLogInCreatesTheAccountOnce) {
    PlayFabClientAPI& client = NewClient();
    // Both log-ins send the same device id, so the second must find the account the first one
    // made. Below, the player and entity ids stay equal while the session tickets differ, because
    // a ticket belongs to a log-in and not to an account.
    const auto first = LogIn(client, "device-1");
    const auto second = LogIn(client, "device-1");
    // ASSERT leaves the test at once when a log-in gave no result; an EXPECT would go on and
    // dereference an empty one in the next lines.
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->NewlyCreated);
    EXPECT_FALSE(second->NewlyCreated);
    EXPECT_EQ(first->PlayFabId, second->PlayFabId);
    EXPECT_EQ(first->Entity.Id, second->Entity.Id);
    EXPECT_EQ(first->Entity.Type, "title_player_account");
    EXPECT_NE(first->SessionTicket, second->SessionTicket);
    EXPECT_EQ(first->PlayFabId.size(), 16u);

    // The same text as another kind of id is another account.
    LoginWithCustomIDRequest custom;
    custom.CustomId = "device-1";
    custom.CreateAccount = true;
    auto other = Call(client, &PlayFabClientAPI::LoginWithCustomID, custom);
    ASSERT_TRUE(other.Succeeded());
    EXPECT_NE(other.Result->PlayFabId, first->PlayFabId);

    // With CreateAccount off, an unknown id must be refused. AccountNotFound is the code a caller
    // can tell apart from a malformed request, although both come with HTTP 400 in these tests.
    LoginWithIOSDeviceIDRequest unknown;
    unknown.DeviceId = "never-seen";
    unknown.CreateAccount = false;
    auto refused = Call(client, &PlayFabClientAPI::LoginWithIOSDeviceID, unknown);
    EXPECT_EQ(refused.Code(), PlayFabErrorCode::AccountNotFound);
    EXPECT_EQ(refused.Error->HttpCode, 400);

    // DeviceId is left empty on purpose. The refusal is InvalidParams even though creation is
    // asked for, so an empty id is rejected as an argument and never becomes the key of an
    // account.
    LoginWithAndroidDeviceIDRequest empty;
    empty.CreateAccount = true;
    EXPECT_EQ(Call(client, &PlayFabClientAPI::LoginWithAndroidDeviceID, empty).Code(), PlayFabErrorCode::InvalidParams);
}

TEST_P(BackendAccountsTest, LogInReturnsTheCombinedInfoAskedFor) {
    PlayFabClientAPI& client = NewClient();
    LoginWithCustomIDRequest request;
    request.CustomId = "combined";
    request.CreateAccount = true;
    GetPlayerCombinedInfoRequestParams info;
    info.GetTitleData = true;
    // Only the listed keys are wanted. Each part of the combined info has its own flag, and a part
    // whose flag is not set stays absent.
    info.TitleDataKeys = StringList{"Greeting"};
    info.GetUserVirtualCurrency = true;
    request.InfoRequestParameters = info;
    auto outcome = Call(client, &PlayFabClientAPI::LoginWithCustomID, request);
    ASSERT_TRUE(outcome.Succeeded());
    const auto& payload = outcome.Result->InfoResultPayload;
    ASSERT_TRUE(payload.has_value());
    ASSERT_TRUE(payload->TitleData.has_value());
    EXPECT_EQ(payload->TitleData->at("Greeting"), "hello");
    // A new player starts with 150 EC. Other tests build their sums on this number, so changing
    // the starting balance means changing those as well.
    EXPECT_EQ(payload->UserVirtualCurrency->at("EC"), 150);
    // Inventory was not asked for, so the optional has no value. That differs from an empty list,
    // which would say that the player owns nothing.
    EXPECT_FALSE(payload->UserInventory.has_value());
}

TEST_P(BackendAccountsTest, AnEmailAccountLogsInWithItsPasswordOnly) {
    PlayFabClientAPI& client = NewPlayer("device-email");
    const std::string playerId = client.PlayFabId();

    struct Case {
        const char* Email;
        const char* Password;
        const char* Username;
        PlayFabErrorCode Expected;
    };
    // Each row breaks one field and keeps the other two valid, so the expected code can only come
    // from that field. "a@b" has an at sign but no dot in its domain, "short" has five characters
    // against the eight of "secret-1", and "r!" is both brief and holds a character outside
    // letters and digits.
    const Case refused[] = {
        {"not-an-address", "secret-1", "racer1", PlayFabErrorCode::InvalidEmailAddress},
        {"a@b", "secret-1", "racer1", PlayFabErrorCode::InvalidEmailAddress},
        {"racer@example.com", "short", "racer1", PlayFabErrorCode::InvalidPassword},
        {"racer@example.com", "secret-1", "r!", PlayFabErrorCode::InvalidUsername},
    };
    // The four refusals must leave nothing behind: the same player takes the name racer1 right
    // after the loop, which would fail if a refused call had stored part of its data.
    for (const Case& c : refused) {
        AddUsernamePasswordRequest request;
        request.Email = c.Email;
        request.Password = c.Password;
        request.Username = c.Username;
        EXPECT_EQ(Call(client, &PlayFabClientAPI::AddUsernamePassword, request).Code(), c.Expected) << c.Email;
    }

    // The address is registered in mixed case so that the later calls in small letters show that
    // the comparison ignores case, both when an address is claimed and at log-in.
    AddUsernamePasswordRequest add;
    add.Email = "Racer@Example.com";
    add.Password = "secret-1";
    add.Username = "racer1";
    auto added = Call(client, &PlayFabClientAPI::AddUsernamePassword, add);
    ASSERT_TRUE(added.Succeeded());
    EXPECT_EQ(added.Result->Username, "racer1");
    // The repeated request would also clash on address and name, yet the answer is
    // AccountAlreadyLinked: that the caller already has an e-mail account is what gets reported,
    // ahead of either clash.
    EXPECT_EQ(Call(client, &PlayFabClientAPI::AddUsernamePassword, add).Code(), PlayFabErrorCode::AccountAlreadyLinked);

    // Another account cannot take the same address or name.
    PlayFabClientAPI& other = NewPlayer("device-other");
    // One clash at a time: here the address is taken and racer2 is free, and below the address is
    // free and the name is taken. RACER1 against racer1 shows that names ignore case too.
    add.Email = "racer@example.com";
    add.Username = "racer2";
    EXPECT_EQ(Call(other, &PlayFabClientAPI::AddUsernamePassword, add).Code(),
              PlayFabErrorCode::EmailAddressNotAvailable);
    add.Email = "racer2@example.com";
    add.Username = "RACER1";
    EXPECT_EQ(Call(other, &PlayFabClientAPI::AddUsernamePassword, add).Code(), PlayFabErrorCode::UsernameNotAvailable);

    LoginWithEmailAddressRequest login;
    login.Email = "racer@example.com";  // addresses compare without case
    login.Password = "secret-1";
    // The log-in runs on a client already signed in as another player. It must end up on the
    // account that owns the address, which is why the result is compared with the id saved at the
    // start.
    auto signedIn = Call(other, &PlayFabClientAPI::LoginWithEmailAddress, login);
    ASSERT_TRUE(signedIn.Succeeded());
    EXPECT_EQ(signedIn.Result->PlayFabId, playerId);

    login.Password = "secret-2";
    auto wrong = Call(other, &PlayFabClientAPI::LoginWithEmailAddress, login);
    EXPECT_EQ(wrong.Code(), PlayFabErrorCode::InvalidEmailOrPassword);
    EXPECT_NE(wrong.Error->HttpCode, 0);
    // An address nobody registered gives AccountNotFound, while a known address with the wrong
    // password gives InvalidEmailOrPassword. Callers can depend on the two codes being distinct.
    login.Email = "nobody@example.com";
    EXPECT_EQ(Call(other, &PlayFabClientAPI::LoginWithEmailAddress, login).Code(), PlayFabErrorCode::AccountNotFound);
}

TEST_P(BackendAccountsTest, LinksMoveOnlyWhenForced) {
    PlayFabClientAPI& first = NewPlayer("link-a");
    PlayFabClientAPI& second = NewPlayer("link-b");

    LinkCustomIDRequest link;
    link.CustomId = "shared-custom-id";
    ASSERT_TRUE(Call(first, &PlayFabClientAPI::LinkCustomID, link).Succeeded());
    // Linking an id to the account that already holds it succeeds without ForceLink, so a client
    // may repeat the call after losing a reply.
    ASSERT_TRUE(Call(first, &PlayFabClientAPI::LinkCustomID, link).Succeeded());  // again: nothing changes
    EXPECT_EQ(Call(second, &PlayFabClientAPI::LinkCustomID, link).Code(), PlayFabErrorCode::AccountAlreadyLinked);

    PlayFabClientAPI& probe = NewClient();
    // CreateAccount stays unset, so a successful log-in proves that the id already belongs to
    // someone. The last use of this request, after the unlink, gets AccountNotFound and not a new
    // account.
    LoginWithCustomIDRequest login;
    login.CustomId = "shared-custom-id";
    EXPECT_EQ(Call(probe, &PlayFabClientAPI::LoginWithCustomID, login).Result->PlayFabId, first.PlayFabId());

    // ForceLink takes the id away from the first account and gives it to the second. An id leads
    // to one account at a time, so the probe now signs in as the second player.
    link.ForceLink = true;
    ASSERT_TRUE(Call(second, &PlayFabClientAPI::LinkCustomID, link).Succeeded());
    EXPECT_EQ(Call(probe, &PlayFabClientAPI::LoginWithCustomID, login).Result->PlayFabId, second.PlayFabId());

    UnlinkCustomIDRequest unlink;
    unlink.CustomId = "shared-custom-id";
    // The first player lost the id to the forced link and may not remove it any more. The refusal
    // must also leave the link in place, since the holder's own unlink succeeds on the next line.
    EXPECT_EQ(Call(first, &PlayFabClientAPI::UnlinkCustomID, unlink).Code(), PlayFabErrorCode::InvalidParams);
    ASSERT_TRUE(Call(second, &PlayFabClientAPI::UnlinkCustomID, unlink).Succeeded());
    EXPECT_EQ(Call(probe, &PlayFabClientAPI::LoginWithCustomID, login).Code(), PlayFabErrorCode::AccountNotFound);

    // A device id linked to an account logs in to it.
    LinkAndroidDeviceIDRequest device;
    device.AndroidDeviceId = "new-phone";
    ASSERT_TRUE(Call(first, &PlayFabClientAPI::LinkAndroidDeviceID, device).Succeeded());
    // LogIn creates an account for a device id it does not know, so a missing link would show up
    // as a different player id here and not as an error.
    EXPECT_EQ(LogIn(probe, "new-phone")->PlayFabId, first.PlayFabId());
    UnlinkAndroidDeviceIDRequest unlinkDevice;
    unlinkDevice.AndroidDeviceId = "new-phone";
    ASSERT_TRUE(Call(first, &PlayFabClientAPI::UnlinkAndroidDeviceID, unlinkDevice).Succeeded());
}

TEST_P(BackendAccountsTest, AnotherPlayersAccountInfoHoldsNoCredentials) {
    PlayFabClientAPI& owner = NewClient();
    // The owner signs in by custom id because that id alone is enough for LoginWithCustomID.
    // Whoever can read it can sign in as the owner, so it counts as a credential in the checks
    // below.
    LoginWithCustomIDRequest login;
    login.CustomId = "my-secret-custom-id";
    login.CreateAccount = true;
    ASSERT_TRUE(Call(owner, &PlayFabClientAPI::LoginWithCustomID, login).Succeeded());

    // A request without PlayFabId reads the caller's own account. This is the control case: the
    // custom id is stored and returned, so its absence from the other player's read is a decision
    // of the service.
    auto own = Call(owner, &PlayFabClientAPI::GetAccountInfo, GetAccountInfoRequest{});
    ASSERT_TRUE(own.Succeeded());
    ASSERT_TRUE(own.Result->AccountInfo->CustomIdInfo.has_value());
    EXPECT_EQ(own.Result->AccountInfo->CustomIdInfo->CustomId, "my-secret-custom-id");

    PlayFabClientAPI& other = NewPlayer("curious");
    GetAccountInfoRequest request;
    request.PlayFabId = owner.PlayFabId();
    auto theirs = Call(other, &PlayFabClientAPI::GetAccountInfo, request);
    ASSERT_TRUE(theirs.Succeeded());
    EXPECT_EQ(theirs.Result->AccountInfo->PlayFabId, owner.PlayFabId());
    EXPECT_FALSE(theirs.Result->AccountInfo->CustomIdInfo.has_value());
    EXPECT_FALSE(theirs.Result->AccountInfo->PrivateInfo.has_value());

    // Nor does the combined read, which also leaves out what the player owns.
    GetPlayerCombinedInfoRequest combined;
    combined.PlayFabId = owner.PlayFabId();
    // All three parts are requested for someone else's account. The call still succeeds and
    // returns the account part, while the parts that are not for others are simply absent; a
    // client has to test each optional.
    combined.InfoRequestParameters.GetUserAccountInfo = true;
    combined.InfoRequestParameters.GetUserInventory = true;
    combined.InfoRequestParameters.GetUserVirtualCurrency = true;
    auto info = Call(other, &PlayFabClientAPI::GetPlayerCombinedInfo, combined);
    ASSERT_TRUE(info.Succeeded());
    const auto& payload = *info.Result->InfoResultPayload;
    EXPECT_FALSE(payload.AccountInfo->CustomIdInfo.has_value());
    EXPECT_FALSE(payload.UserInventory.has_value());
    EXPECT_FALSE(payload.UserVirtualCurrency.has_value());
    // Clearing the id turns the same request into a read of the caller's own data. Inventory and
    // currency now appear, so it was the target player that hid them and not the flags.
    combined.PlayFabId.reset();
    auto mine = Call(owner, &PlayFabClientAPI::GetPlayerCombinedInfo, combined);
    EXPECT_TRUE(mine.Result->InfoResultPayload->UserInventory.has_value());
    EXPECT_EQ(mine.Result->InfoResultPayload->UserVirtualCurrency->at("EC"), 150);

    // Sixteen characters, the length of a real player id, so the lookup fails because no such
    // player exists and not because the text has the wrong size.
    request.PlayFabId = "0000000000000000";
    EXPECT_EQ(Call(other, &PlayFabClientAPI::GetAccountInfo, request).Code(), PlayFabErrorCode::AccountNotFound);
}

TEST_P(BackendAccountsTest, DisplayNameAndProfile) {
    PlayFabClientAPI& client = NewPlayer("named");
    UpdateUserTitleDisplayNameRequest rename;
    rename.DisplayName = "ab";
    EXPECT_EQ(Call(client, &PlayFabClientAPI::UpdateUserTitleDisplayName, rename).Code(),
              PlayFabErrorCode::InvalidParams);
    // The name holds a letter outside ASCII. It must come back unchanged after passing through the
    // request JSON, the store and the reply JSON.
    rename.DisplayName = "Zoë Racer";
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserTitleDisplayName, rename).Succeeded());

    GetPlayerProfileRequest profile;
    PlayerProfileViewConstraints constraints;
    constraints.ShowDisplayName = true;
    constraints.ShowTags = true;
    profile.ProfileConstraints = constraints;
    auto read = Call(client, &PlayFabClientAPI::GetPlayerProfile, profile);
    ASSERT_TRUE(read.Succeeded());
    EXPECT_EQ(read.Result->PlayerProfile->DisplayName, "Zoë Racer");
    EXPECT_EQ(read.Result->PlayerProfile->PlayerId, client.PlayFabId());
    // Tags were asked for, so the list is present even with nothing in it. Reading the optional
    // without this ASSERT would be undefined if the part were missing.
    ASSERT_TRUE(read.Result->PlayerProfile->Tags.has_value());
    EXPECT_TRUE(read.Result->PlayerProfile->Tags->empty());

    AddOrUpdateContactEmailRequest contact;
    contact.EmailAddress = "nope";
    EXPECT_EQ(Call(client, &PlayFabClientAPI::AddOrUpdateContactEmail, contact).Code(),
              PlayFabErrorCode::InvalidEmailAddress);
    contact.EmailAddress = "zoe@example.com";
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::AddOrUpdateContactEmail, contact).Succeeded());
}

TEST_P(BackendAccountsTest, RecoveryEmailsAreRecordedNotSent) {
    PlayFabClientAPI& client = NewPlayer("forgetful");
    AddUsernamePasswordRequest add;
    add.Email = "forgetful@example.com";
    add.Password = "secret-1";
    add.Username = "forgetful";
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::AddUsernamePassword, add).Succeeded());

    // This client never logs in: someone who forgot a password has no session, so the recovery
    // call has to work without a ticket.
    PlayFabClientAPI& signedOut = NewClient();
    SendAccountRecoveryEmailRequest request;
    request.Email = "stranger@example.com";
    EXPECT_EQ(Call(signedOut, &PlayFabClientAPI::SendAccountRecoveryEmail, request).Code(),
              PlayFabErrorCode::NoContactEmailAddressFound);
    request.Email = "forgetful@example.com";
    ASSERT_TRUE(Call(signedOut, &PlayFabClientAPI::SendAccountRecoveryEmail, request).Succeeded());

    // Looks at the table directly, since no client call returns these records. The transaction
    // only reads, so it needs no Commit. The final Step finds no second row, which shows that the
    // refused stranger's address was not recorded.
    auto tx = Service().Store().Begin();
    SqliteStatement recorded = tx.Prepare("SELECT email, player_id FROM recovery_emails");
    ASSERT_TRUE(recorded.Step());
    EXPECT_EQ(recorded.Text(0), "forgetful@example.com");
    EXPECT_EQ(recorded.Text(1), client.PlayFabId());
    EXPECT_FALSE(recorded.Step());
}

TEST_P(BackendAccountsTest, PlayersReportOthersAFewTimesADay) {
    PlayFabClientAPI& reporter = NewPlayer("reporter");
    PlayFabClientAPI& reportee = NewPlayer("reportee");
    ReportPlayerClientRequest request;
    // Reporting oneself is refused and does not use up a report: the first valid one below still
    // answers that four remain.
    request.ReporteeId = reporter.PlayFabId();
    EXPECT_EQ(Call(reporter, &PlayFabClientAPI::ReportPlayer, request).Code(), PlayFabErrorCode::InvalidParams);
    request.ReporteeId = reportee.PlayFabId();
    request.Comment = "drives through walls";
    // Five reports are accepted, counting down 4, 3, 2, 1, 0. Zero means that this report was the
    // last one allowed, so the sixth gets OverLimit.
    for (int remaining = 4; remaining >= 0; --remaining) {
        auto outcome = Call(reporter, &PlayFabClientAPI::ReportPlayer, request);
        ASSERT_TRUE(outcome.Succeeded());
        EXPECT_EQ(outcome.Result->SubmissionsRemaining, remaining);
    }
    EXPECT_EQ(Call(reporter, &PlayFabClientAPI::ReportPlayer, request).Code(), PlayFabErrorCode::OverLimit);
    // Days, hours, minutes, seconds: one second more than a full day, enough for the earlier
    // reports to stop counting.
    mHarness.Advance(engine::TimeSpan(1, 0, 0, 1));
    LogIn(reporter, "reporter");  // the day also outlived the ticket
    EXPECT_TRUE(Call(reporter, &PlayFabClientAPI::ReportPlayer, request).Succeeded());
}

// ---- Tickets, straight at the service (the client refuses to send without one) ----

// Every operation that needs a session, with a body it would accept.
const char* const SessionOperations[] = {
    "AddUsernamePassword", "LinkCustomID", "LinkAndroidDeviceID", "LinkIOSDeviceID", "UnlinkCustomID",
    "UnlinkAndroidDeviceID", "UnlinkIOSDeviceID", "GetAccountInfo", "GetPlayerProfile", "GetPlayerCombinedInfo",
    "UpdateUserTitleDisplayName", "AddOrUpdateContactEmail", "ReportPlayer", "GetTitleData", "GetUserData",
    "GetUserReadOnlyData", "GetUserPublisherData", "GetUserPublisherReadOnlyData", "UpdateUserData",
    "UpdateUserPublisherData", "GetUserInventory", "GetPlayerStatistics", "GetLeaderboard", "GetFriendLeaderboard",
    "GetLeaderboardAroundPlayer", "GetFriendLeaderboardAroundPlayer", "GetCatalogItems", "GetStoreItems",
    "PurchaseItem", "WritePlayerEvent", "GetTime",
};

PlayFabReply Raw(BackendService& service, const std::string& path, const std::string& body,
                 std::vector<engine::HttpHeader> headers) {
    // Calls the service without a client in between, so any header or body can be sent. The checks
    // in this helper are EXPECT because ASSERT cannot be used in a function that returns a value;
    // value_or keeps DecodeReply supplied with text after a failure.
    const ServiceReply reply = service.Process(PlayFabCall{path, body, std::move(headers)});
    EXPECT_TRUE(reply.Body.has_value());
    return DecodeReply(path, reply.Body.value_or(""), reply.HttpStatus);
}

std::string LogInRaw(BackendService& service, const std::string& deviceId) {
    // A log-in needs no ticket, hence the empty header list. CreateAccount makes the helper work
    // for a device id used for the first time, and a reply without a ticket yields an empty
    // string.
    const PlayFabReply reply = Raw(service, "/Client/LoginWithAndroidDeviceID",
                                   Json{{"AndroidDeviceId", deviceId}, {"CreateAccount", true}}.dump(), {});
    EXPECT_FALSE(reply.Error.has_value());
    return reply.Data.value("SessionTicket", "");
}

TEST(BackendTicketTest, EveryCallButTheLogInsRefusesAMissingWrongOrExpiredTicket) {
    ServiceHarness harness;
    harness.Start();
    BackendService& service = harness.Service();
    const std::string ticket = LogInRaw(service, "ticket-device");
    ASSERT_EQ(ticket.size(), 64u);

    std::vector<std::string> paths(std::begin(SessionOperations), std::end(SessionOperations));
    paths.push_back(std::string(ExecuteFunctionPath));
    for (std::string& path : paths) {
        // The listed names are bare and get the client prefix here. ExecuteFunctionPath already
        // starts with a slash and must be left as it is, because it lives under another prefix.
        if (path.front() != '/') {
            path = ClientApiPath(path);
        }
    }
    // Every path gets the same empty object as its body, so NotAuthenticated has to win over
    // whatever else an operation might say about missing fields. An ASSERT inside the lambda
    // leaves only the lambda; the test then goes on with the next set of headers.
    auto expectRefused = [&](const std::vector<engine::HttpHeader>& headers, const char* what) {
        for (const std::string& path : paths) {
            const PlayFabReply reply = Raw(service, path, "{}", headers);
            ASSERT_TRUE(reply.Error.has_value()) << path << " " << what;
            EXPECT_EQ(reply.Error->Error, PlayFabErrorCode::NotAuthenticated) << path << " " << what;
            EXPECT_EQ(reply.Error->HttpCode, 401) << path << " " << what;
        }
    };
    expectRefused({}, "without a ticket");
    // The valid ticket with one character added, 65 in place of 64. A lookup that compared only
    // the beginning, or cut the text to length, would let it through.
    expectRefused({{"X-Authorization", ticket + "0"}}, "with a wrong ticket");
    expectRefused({{"X-Authorization", ""}}, "with an empty ticket");

    // The control case: the same ticket is accepted, so the refusals above were caused by the
    // headers. The name is in small letters because HTTP header names do not depend on case.
    const PlayFabReply accepted = Raw(service, "/Client/GetTime", "{}", {{"x-authorization", ticket}});
    EXPECT_FALSE(accepted.Error.has_value());

    // Exactly one day after the log-in the ticket is already refused, so its last valid moment
    // lies before the 24 hours are full.
    harness.Advance(engine::TimeSpan(1, 0, 0, 0));
    expectRefused({{"X-Authorization", ticket}}, "with an expired ticket");
}

TEST(BackendTicketTest, MalformedRequestsAreRefusedClearly) {
    ServiceHarness harness;
    harness.Start();
    BackendService& service = harness.Service();
    const std::string ticket = LogInRaw(service, "malformed");
    struct Case {
        const char* Path;
        const char* Body;
        PlayFabErrorCode Expected;
        int HttpCode;
    };
    // The first four rows name real operations and spoil the body: text that is not JSON, an array
    // where an object belongs, a number as a data value, and text as a position. The last three
    // have a good body but no operation behind the path, and give 404 where the others give 400.
    const Case cases[] = {
        {"/Client/GetTime", "not json", PlayFabErrorCode::InvalidParams, 400},
        {"/Client/GetTime", "[1, 2]", PlayFabErrorCode::InvalidParams, 400},
        {"/Client/UpdateUserData", R"({"Data": {"a": 5}})", PlayFabErrorCode::InvalidParams, 400},
        {"/Client/GetLeaderboard", R"({"StatisticName": "XP", "StartPosition": "first"})",
         PlayFabErrorCode::InvalidParams, 400},
        {"/Client/NoSuchOperation", "{}", PlayFabErrorCode::InvalidAPIEndpoint, 404},
        {"/Client/", "{}", PlayFabErrorCode::InvalidAPIEndpoint, 404},
        {"/Elsewhere/GetTime", "{}", PlayFabErrorCode::InvalidAPIEndpoint, 404},
    };
    for (const Case& c : cases) {
        // A valid ticket goes with every case, since without one the real operations would answer
        // NotAuthenticated and the body would never be judged.
        const PlayFabReply reply = Raw(service, c.Path, c.Body, {{"X-Authorization", ticket}});
        ASSERT_TRUE(reply.Error.has_value()) << c.Path << " " << c.Body;
        EXPECT_EQ(reply.Error->Error, c.Expected) << c.Path << " " << c.Body;
        EXPECT_EQ(reply.Error->HttpCode, c.HttpCode) << c.Path << " " << c.Body;
    }
    // The value alone fills the limit and the JSON around it adds 19 bytes, so the body is just
    // too large. It is otherwise well formed, with a string value as the operation expects.
    const std::string huge = R"({"Data": {"k": ")" + std::string(service.Settings().MaxRequestBytes, 'x') + "\"}}";
    const PlayFabReply tooLarge = Raw(service, "/Client/UpdateUserData", huge, {{"X-Authorization", ticket}});
    ASSERT_TRUE(tooLarge.Error.has_value());
    EXPECT_EQ(tooLarge.Error->Error, PlayFabErrorCode::InvalidParams);
}

// ---- What the database file holds ----

std::string ReadAll(const std::filesystem::path& file) {
    // The "-wal" file may not exist: SQLite normally removes it when the last connection closes. A
    // missing file counts as empty so that the two reads can simply be joined.
    if (!std::filesystem::exists(file)) {
        return {};
    }
    const std::vector<std::uint8_t> bytes = engine::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

TEST(BackendStorageTest, PasswordsAndTicketsAreNeverStoredInTheClear) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kiln-backend-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path database = folder / "service.sqlite3";
    const std::string password = "Pa55word-in-the-clear";
    // The tickets are declared outside the block because they are searched for in the file after
    // the harness, and with it the service, has been destroyed.
    std::string ticket;
    std::string emailTicket;
    {
        ServiceHarness harness;
        BackendServiceSettings settings = harness.DefaultSettings();
        settings.DatabasePath = database.string();
        harness.Start(settings);
        BackendService& service = harness.Service();
        ticket = LogInRaw(service, "storage-device");
        const PlayFabReply added =
            Raw(service, "/Client/AddUsernamePassword",
                Json{{"Email", "clear@example.com"}, {"Password", password}, {"Username", "clear1"}}.dump(),
                {{"X-Authorization", ticket}});
        ASSERT_FALSE(added.Error.has_value());
        // A second log-in by e-mail gives a second ticket, so both ways of opening a session are
        // covered by the search below.
        const PlayFabReply login = Raw(service, "/Client/LoginWithEmailAddress",
                                       Json{{"Email", "clear@example.com"}, {"Password", password}}.dump(), {});
        ASSERT_FALSE(login.Error.has_value());
        emailTicket = login.Data.value("SessionTicket", "");

        // Declared after the harness, so the statement and the transaction are destroyed before
        // the service whose store they use.
        auto tx = service.Store().Begin();
        SqliteStatement stored =
            tx.Prepare("SELECT length(password_salt), length(password_hash), password_iterations FROM accounts "
                       "WHERE email IS NOT NULL");
        ASSERT_TRUE(stored.Step());
        EXPECT_EQ(stored.Int64(0), 16);
        EXPECT_EQ(stored.Int64(1), 32);
        // The iteration count is stored beside each hash. The second half of the test depends on
        // it, because that service runs with a different setting.
        EXPECT_EQ(stored.Int64(2), 1000);
    }
    // With the write-ahead log as it was left, and the main file.
    const std::string bytes = ReadAll(database) + ReadAll(database.string() + "-wal");
    // A wrong path would give an empty string, and every "not found" check below would then pass
    // without having looked at anything.
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.find("clear@example.com"), std::string::npos);  // the file is what we think it is
    EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(bytes.find(ticket), std::string::npos);
    EXPECT_EQ(bytes.find(emailTicket), std::string::npos);
    // Compared for equality after masking with perms::all, so a single extra bit for group or
    // others fails the test.
    EXPECT_EQ(std::filesystem::status(database).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The account survives a restart, and its password still works.
    {
        ServiceHarness harness;
        BackendServiceSettings settings = harness.DefaultSettings();
        settings.DatabasePath = database.string();
        settings.PasswordIterations = 2000;  // stored hashes keep their own count
        harness.Start(settings);
        // This service would hash new passwords with 2000 rounds, but the stored hash was made
        // with 1000. The log-in can only match if the check uses the count saved in the account's
        // row.
        const PlayFabReply login = Raw(harness.Service(), "/Client/LoginWithEmailAddress",
                                       Json{{"Email", "clear@example.com"}, {"Password", password}}.dump(), {});
        EXPECT_FALSE(login.Error.has_value());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace backend::testing
