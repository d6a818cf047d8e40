// Log-ins, account links, account and profile reads and changes, reports
// and account recovery.

#include "service/Credentials.h"
#include "service/GameFunctions.h"
#include "service/ServedTitleData.h"
#include "service/ServiceOperations.h"
#include "engine/log/Log.h"
#include "engine/text/Utf8.h"

#include <algorithm>
#include <cctype>

namespace backend {

namespace {

using engine::Json;

// Sent with the entity id in each log-in result; the id alone does not tell the game what kind of
// entity it names.
constexpr const char* EntityType = "title_player_account";
constexpr std::size_t PlayerIdBytes = 8;  // 16 hexadecimal characters
constexpr std::size_t TicketBytes = 32;
constexpr std::size_t MinimumPasswordLength = 6;
constexpr std::size_t MaximumPasswordLength = 100;
constexpr std::size_t MinimumDisplayNameLength = 3;  // UTF-16 units, as the game counts them
constexpr std::size_t MaximumDisplayNameLength = 25;
// Counted over the 24 hours before a report, not per calendar day; see ReportPlayer.
constexpr int ReportsPerDay = 5;

// The lambda takes unsigned char because std::isalnum is undefined for negative values, which a
// plain char above 127 can give.
bool IsValidUsername(std::string_view username) {
    return username.size() >= 3 && username.size() <= 20 &&
           std::all_of(username.begin(), username.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// An identity is the pair of kind and identifier, so the same text may stand once as a custom id
// and once as a device id for different players. No row gives nullopt, which callers treat as an
// ordinary case and not as an error.
std::optional<std::string> FindIdentity(ServiceStore::Transaction& tx, IdentityKind kind, std::string_view id) {
    SqliteStatement statement = tx.Prepare("SELECT player_id FROM identities WHERE kind = ?1 AND identifier = ?2");
    statement.Bind(1, IdentityKindName(kind)).Bind(2, id);
    if (!statement.Step()) {
        return std::nullopt;
    }
    return statement.Text(0);
}

void InsertIdentity(ServiceStore::Transaction& tx, IdentityKind kind, std::string_view id, std::string_view playerId,
                    const engine::DateTime& now) {
    SqliteStatement statement =
        tx.Prepare("INSERT INTO identities(kind, identifier, player_id, linked_at) VALUES(?1, ?2, ?3, ?4)");
    statement.Bind(1, IdentityKindName(kind)).Bind(2, id).Bind(3, playerId).Bind(4, ToStored(now));
    statement.Run();
}

// The player id and the entity id are two independent random values, so neither can be worked out
// from the other. The new row has no identity yet: the caller has to add one in the same
// transaction, or no log-in could find the account.
std::string CreateAccount(ServiceStore::Transaction& tx, const engine::DateTime& now) {
    const std::string playerId = RandomHex(PlayerIdBytes);
    SqliteStatement statement =
        tx.Prepare("INSERT INTO accounts(player_id, entity_id, created_at) VALUES(?1, ?2, ?3)");
    statement.Bind(1, playerId).Bind(2, RandomHex(PlayerIdBytes)).Bind(3, ToStored(now));
    statement.Run();
    return playerId;
}

// Gives an empty string when the player has no account row.
std::string EntityIdOf(ServiceStore::Transaction& tx, std::string_view playerId) {
    SqliteStatement statement = tx.Prepare("SELECT entity_id FROM accounts WHERE player_id = ?1");
    statement.Bind(1, playerId);
    return statement.Step() ? statement.Text(0) : std::string();
}

// A fresh ticket; the store keeps only its hash. Expired sessions go.
std::string OpenSession(ServiceStore::Transaction& tx, const ServiceCall& call, std::string_view playerId) {
    {
        // Runs at each log-in, so old rows do not pile up. The comparison includes equality: a
        // session is removed at the very moment it expires. The block ends the statement before
        // the insert is prepared.
        SqliteStatement purge = tx.Prepare("DELETE FROM sessions WHERE expires_at <= ?1");
        purge.Bind(1, ToStored(call.Now));
        purge.Run();
    }
    // 32 random bytes become 64 hexadecimal characters. The plain ticket exists only in this
    // return value, so a lost one cannot be read back from the store; the player has to log in
    // again.
    const std::string ticket = RandomHex(TicketBytes);
    const std::vector<std::uint8_t> hash = HashTicket(ticket);
    SqliteStatement statement =
        tx.Prepare("INSERT INTO sessions(ticket_hash, player_id, created_at, expires_at) VALUES(?1, ?2, ?3, ?4)");
    statement.BindBlob(1, hash).Bind(2, playerId).Bind(3, ToStored(call.Now)).Bind(
        4, ToStored(call.Now + call.Settings.SessionLifetime));
    statement.Run();
    return ticket;
}

// Shared last step of every log-in. It opens the session inside the caller's transaction and does
// not commit, so the caller must commit before the ticket is handed out. The combined info is read
// as the caller's own (the true argument), since this player is the one who has just been
// identified.
Json LoginResultFor(ServiceStore::Transaction& tx, const ServiceCall& call, const std::string& playerId,
                    bool newlyCreated, const std::optional<GetPlayerCombinedInfoRequestParams>& info) {
    LoginResult result;
    result.PlayFabId = playerId;
    result.SessionTicket = OpenSession(tx, call, playerId);
    result.Entity.Id = EntityIdOf(tx, playerId);
    result.Entity.Type = EntityType;
    result.NewlyCreated = newlyCreated;
    if (info.has_value()) {
        result.InfoResultPayload = ReadCombinedInfo(tx, playerId, true, *info, call.Now);
    }
    return WriteResult(result);
}

// A log-in by an identity: the account that has it, or a new one when asked.
Json LogInWithIdentity(ServiceCall& call, IdentityKind kind, const std::string& id, const char* field,
                       bool createAccount, const std::optional<GetPlayerCombinedInfoRequestParams>& info) {
    // The field name serves both as the parameter named in the error and as part of its message,
    // so it should match the request's own spelling.
    if (id.empty()) {
        throw InvalidParams(field, std::string(field) + " is required.");
    }
    // Look-up, account, identity and session share one transaction. Commit comes last, so an
    // exception on the way leaves no committed account without the identity that leads to it.
    auto tx = call.Store.Begin();
    std::optional<std::string> playerId = FindIdentity(tx, kind, id);
    bool newlyCreated = false;
    if (!playerId.has_value()) {
        if (!createAccount) {
            throw ServiceError(400, PlayFabErrorCode::AccountNotFound,
                               std::string("No account has this ") + field + ".");
        }
        // The identity row refers to the new player id, so the account has to be made first. The
        // next log-in with the same id then finds this row and reports newlyCreated as false.
        playerId = CreateAccount(tx, call.Now);
        InsertIdentity(tx, kind, id, *playerId, call.Now);
        newlyCreated = true;
    }
    Json result = LoginResultFor(tx, call, *playerId, newlyCreated, info);
    tx.Commit();
    return result;
}

Json LoginWithEmailAddress(ServiceCall& call) {
    const auto request = ReadRequest<LoginWithEmailAddressRequest>(call);
    if (request.Email.empty()) {
        throw InvalidParams("Email", "Email is required.");
    }
    if (request.Password.empty()) {
        throw InvalidParams("Password", "Password is required.");
    }
    // Declared outside the block so that they outlive the transaction and its statement, which
    // both end before the password is verified.
    std::string playerId;
    PasswordHash stored;
    {
        auto tx = call.Store.Begin();
        SqliteStatement statement = tx.Prepare(
            "SELECT player_id, password_salt, password_hash, password_iterations FROM accounts WHERE email_key = ?1");
        // The key column holds the lower-case form written by AddUsernamePassword, so the address
        // matches in whatever letter case it is typed. That update also fills the salt, hash and
        // iteration count together with the key.
        statement.Bind(1, LowerAscii(request.Email));
        if (!statement.Step()) {
            throw ServiceError(400, PlayFabErrorCode::AccountNotFound, "No account has this e-mail address.");
        }
        playerId = statement.Text(0);
        stored.Salt = statement.Blob(1);
        stored.Hash = statement.Blob(2);
        // The iteration count is read from the row, not from the settings, so passwords hashed
        // under an earlier setting still verify after it changes.
        stored.Iterations = static_cast<int>(statement.Int64(3));
    }
    // The slow hash runs outside the store's lock.
    if (!VerifyPassword(request.Password, stored)) {
        throw ServiceError(401, PlayFabErrorCode::InvalidEmailOrPassword, "The e-mail address or password is wrong.");
    }
    // A second transaction, because the first one ended before the hash was computed. This log-in
    // never creates an account, so newlyCreated is always false.
    auto tx = call.Store.Begin();
    Json result = LoginResultFor(tx, call, playerId, false, request.InfoRequestParameters);
    tx.Commit();
    return result;
}

// Adds log-in details to an account that already exists, such as one made by a device log-in. The
// cheap format checks come first, then the look-ups, and only then the slow hash, so a request
// that is bound to fail costs little.
Json AddUsernamePassword(ServiceCall& call) {
    const auto request = ReadRequest<AddUsernamePasswordRequest>(call);
    if (!IsValidEmail(request.Email)) {
        throw ServiceError(400, PlayFabErrorCode::InvalidEmailAddress, "The e-mail address is not valid.");
    }
    if (request.Password.size() < MinimumPasswordLength || request.Password.size() > MaximumPasswordLength) {
        throw ServiceError(400, PlayFabErrorCode::InvalidPassword, "The password must have 6 to 100 characters.");
    }
    if (!IsValidUsername(request.Username)) {
        throw ServiceError(400, PlayFabErrorCode::InvalidUsername,
                           "The user name must have 3 to 20 letters and digits.");
    }
    // Keys are compared and the typed forms are shown: "Racer9" is stored as typed with the key
    // "racer9", so another player cannot take "RACER9".
    const std::string emailKey = LowerAscii(request.Email);
    const std::string usernameKey = LowerAscii(request.Username);
    // Throws on the first conflict and writes nothing, which is why it can run twice. The
    // account's own state is tested first: a caller who repeats the request is told that the
    // account already has details, not that their own address is taken.
    auto check = [&](ServiceStore::Transaction& tx) {
        // SQLite yields 1 or 0 for this expression, so having either a user name or an e-mail
        // address is enough to refuse.
        SqliteStatement own = tx.Prepare("SELECT username IS NOT NULL OR email IS NOT NULL FROM accounts "
                                         "WHERE player_id = ?1");
        own.Bind(1, call.PlayerId);
        if (own.Step() && own.Int64(0) != 0) {
            throw ServiceError(400, PlayFabErrorCode::AccountAlreadyLinked,
                               "This account already has a user name and password.");
        }
        SqliteStatement email = tx.Prepare("SELECT 1 FROM accounts WHERE email_key = ?1");
        email.Bind(1, emailKey);
        if (email.Step()) {
            throw ServiceError(400, PlayFabErrorCode::EmailAddressNotAvailable,
                               "Another account has this e-mail address.");
        }
        SqliteStatement username = tx.Prepare("SELECT 1 FROM accounts WHERE username_key = ?1");
        username.Bind(1, usernameKey);
        if (username.Step()) {
            throw ServiceError(400, PlayFabErrorCode::UsernameNotAvailable, "Another account has this user name.");
        }
    };
    {
        // The block ends this transaction before the password is hashed, so other calls need not
        // wait for the hash.
        auto tx = call.Store.Begin();
        check(tx);
    }
    const PasswordHash hash = HashPassword(request.Password, call.Settings.PasswordIterations);
    // This transaction holds both the second check and the update; splitting them would open the
    // gap again that the second check is there to close.
    auto tx = call.Store.Begin();
    check(tx);  // again: another call may have taken the name meanwhile
    // All columns are set in one statement, so the e-mail key that log-ins search for never
    // appears without its password hash.
    SqliteStatement statement = tx.Prepare(
        "UPDATE accounts SET username = ?2, username_key = ?3, email = ?4, email_key = ?5, password_salt = ?6, "
        "password_hash = ?7, password_iterations = ?8 WHERE player_id = ?1");
    statement.Bind(1, call.PlayerId)
        .Bind(2, request.Username)
        .Bind(3, usernameKey)
        .Bind(4, request.Email)
        .Bind(5, emailKey)
        .BindBlob(6, hash.Salt)
        .BindBlob(7, hash.Hash)
        .Bind(8, hash.Iterations);
    statement.Run();
    tx.Commit();
    AddUsernamePasswordResult result;
    result.Username = request.Username;
    return WriteResult(result);
}

// Links an identity to the caller. One that another account has moves only
// with forceLink.
Json LinkIdentity(ServiceCall& call, IdentityKind kind, const std::string& id, const char* field, bool forceLink) {
    if (id.empty()) {
        throw InvalidParams(field, std::string(field) + " is required.");
    }
    // There are three cases: an identity nobody has is inserted, one the caller already has is
    // left as it is and still succeeds, and one of another account is refused or moved. Repeating
    // a link is therefore harmless and keeps its first linked_at.
    auto tx = call.Store.Begin();
    const std::optional<std::string> owner = FindIdentity(tx, kind, id);
    if (!owner.has_value()) {
        InsertIdentity(tx, kind, id, call.PlayerId, call.Now);
    } else if (*owner != call.PlayerId) {
        if (!forceLink) {
            throw ServiceError(400, PlayFabErrorCode::AccountAlreadyLinked,
                               std::string("This ") + field + " is linked to another account.");
        }
        // The existing row changes its owner; no second one is added, so the identity still leads
        // to a single account and the former owner can no longer log in with it. The new linked_at
        // also makes it the latest link in the order that ReadAccountInfo uses.
        SqliteStatement statement = tx.Prepare(
            "UPDATE identities SET player_id = ?3, linked_at = ?4 WHERE kind = ?1 AND identifier = ?2");
        statement.Bind(1, IdentityKindName(kind)).Bind(2, id).Bind(3, call.PlayerId).Bind(4, ToStored(call.Now));
        statement.Run();
    }
    tx.Commit();
    return Json::object();
}

Json UnlinkIdentity(ServiceCall& call, IdentityKind kind, const std::string& id, const char* field) {
    if (id.empty()) {
        throw InvalidParams(field, std::string(field) + " is required.");
    }
    auto tx = call.Store.Begin();
    // The player id is part of the condition, so a caller can remove only their own link. An
    // unknown identity and one of another account both delete no rows and give the same error.
    SqliteStatement statement =
        tx.Prepare("DELETE FROM identities WHERE kind = ?1 AND identifier = ?2 AND player_id = ?3");
    statement.Bind(1, IdentityKindName(kind)).Bind(2, id).Bind(3, call.PlayerId);
    statement.Run();
    if (statement.Changes() == 0) {
        throw InvalidParams(field, std::string("This ") + field + " is not linked to the signed-in account.");
    }
    tx.Commit();
    return Json::object();
}

// For another player the result holds nothing but the id. Everything below the early return is for
// the account's owner only, so new private fields belong there.
UserAccountInfo ReadAccountInfo(ServiceStore::Transaction& tx, std::string_view playerId, bool isCaller) {
    UserAccountInfo info;
    info.PlayFabId = std::string(playerId);
    if (!isCaller) {
        // Another player's log-in names (the custom id is a credential) stay private.
        return info;
    }
    SqliteStatement account = tx.Prepare("SELECT username, email FROM accounts WHERE player_id = ?1");
    account.Bind(1, playerId);
    if (account.Step()) {
        info.Username = account.OptionalText(0).value_or("");
        // PrivateInfo is set only when there is an e-mail address, so an account made by a device
        // log-in has none.
        if (std::optional<std::string> email = account.OptionalText(1)) {
            UserPrivateAccountInfo privateInfo;
            privateInfo.Email = std::move(*email);
            info.PrivateInfo = std::move(privateInfo);
        }
    }
    // An account can have several custom ids but the result has room for one: the earliest link
    // wins, and the identifier decides between equal times so that the answer stays the same from
    // call to call.
    SqliteStatement custom = tx.Prepare(
        "SELECT identifier FROM identities WHERE player_id = ?1 AND kind = ?2 ORDER BY linked_at, identifier LIMIT 1");
    custom.Bind(1, playerId).Bind(2, IdentityKindName(IdentityKind::CustomId));
    if (custom.Step()) {
        UserCustomIdInfo customInfo;
        customInfo.CustomId = custom.Text(0);
        info.CustomIdInfo = std::move(customInfo);
    }
    return info;
}

Json GetAccountInfo(ServiceCall& call) {
    const auto request = ReadRequest<GetAccountInfoRequest>(call);
    auto tx = call.Store.Begin();
    // The request may name another player, so the resolved id is compared with the caller's to
    // decide how much is shown. Nothing is written, hence no commit.
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    GetAccountInfoResult result;
    result.AccountInfo = ReadAccountInfo(tx, playerId, playerId == call.PlayerId);
    return WriteResult(result);
}

Json GetPlayerProfile(ServiceCall& call) {
    const auto request = ReadRequest<GetPlayerProfileRequest>(call);
    auto tx = call.Store.Begin();
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    GetPlayerProfileResult result;
    result.PlayerProfile = ReadProfile(tx, playerId, request.ProfileConstraints);
    return WriteResult(result);
}

Json GetPlayerCombinedInfo(ServiceCall& call) {
    const auto request = ReadRequest<GetPlayerCombinedInfoRequest>(call);
    auto tx = call.Store.Begin();
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    GetPlayerCombinedInfoResult result;
    result.PlayFabId = playerId;
    result.InfoResultPayload = ReadCombinedInfo(tx, playerId, playerId == call.PlayerId, request.InfoRequestParameters,
                                                  call.Now);
    return WriteResult(result);
}

Json UpdateUserTitleDisplayName(ServiceCall& call) {
    const auto request = ReadRequest<UpdateUserTitleDisplayNameRequest>(call);
    // Counted in UTF-16 units, not in bytes: one letter and one emoji outside the basic plane make
    // 1 + 2 = 3 units and are accepted, though they take 5 bytes in UTF-8.
    const std::size_t length = engine::Utf16Length(request.DisplayName);
    if (length < MinimumDisplayNameLength || length > MaximumDisplayNameLength) {
        throw InvalidParams("DisplayName", "The display name must have 3 to 25 characters.");
    }
    auto tx = call.Store.Begin();
    SqliteStatement statement = tx.Prepare("UPDATE accounts SET display_name = ?2 WHERE player_id = ?1");
    statement.Bind(1, call.PlayerId).Bind(2, request.DisplayName);
    statement.Run();
    tx.Commit();
    UpdateUserTitleDisplayNameResult result;
    result.DisplayName = request.DisplayName;
    return WriteResult(result);
}

Json AddOrUpdateContactEmail(ServiceCall& call) {
    const auto request = ReadRequest<AddOrUpdateContactEmailRequest>(call);
    if (!IsValidEmail(request.EmailAddress)) {
        throw ServiceError(400, PlayFabErrorCode::InvalidEmailAddress, "The e-mail address is not valid.");
    }
    // The address is kept in two places, the account row and the read-only user data. One
    // transaction covers both, so they cannot come to differ. The user data copy is stored as JSON
    // text, which means with its quotation marks.
    auto tx = call.Store.Begin();
    SqliteStatement statement = tx.Prepare("UPDATE accounts SET contact_email = ?2 WHERE player_id = ?1");
    statement.Bind(1, call.PlayerId).Bind(2, request.EmailAddress);
    statement.Run();
    // The player's details as the game reads them, beside the country code.
    WriteUserData(tx, call.PlayerId, UserDataKind::ReadOnly,
                  {{std::string(ContactEmailKey), engine::DumpJson(Json(request.EmailAddress))}}, {},
                  UserDataPermission::Private, call.Now);
    tx.Commit();
    return Json::object();
}

Json ReportPlayer(ServiceCall& call) {
    const auto request = ReadRequest<ReportPlayerClientRequest>(call);
    // These two checks need no store, so they come before the transaction begins.
    if (request.ReporteeId.empty()) {
        throw InvalidParams("ReporteeId", "ReporteeId is required.");
    }
    if (request.ReporteeId == call.PlayerId) {
        throw InvalidParams("ReporteeId", "A player cannot report themselves.");
    }
    auto tx = call.Store.Begin();
    RequireAccount(tx, request.ReporteeId);
    // The window moves with the clock: a report filed at noon stops counting at noon the next day,
    // not at midnight.
    SqliteStatement count =
        tx.Prepare("SELECT COUNT(*) FROM player_reports WHERE reporter_id = ?1 AND created_at > ?2");
    count.Bind(1, call.PlayerId).Bind(2, ToStored(call.Now - engine::TimeSpan(1, 0, 0, 0)));
    const std::int64_t filed = count.Step() ? count.Int64(0) : 0;
    if (filed >= ReportsPerDay) {
        throw ServiceError(400, PlayFabErrorCode::OverLimit, "No more reports can be filed today.");
    }
    SqliteStatement insert = tx.Prepare(
        "INSERT INTO player_reports(reporter_id, reportee_id, comment, created_at) VALUES(?1, ?2, ?3, ?4)");
    insert.Bind(1, call.PlayerId).Bind(2, request.ReporteeId).Bind(3, request.Comment).Bind(4, ToStored(call.Now));
    insert.Run();
    tx.Commit();
    ReportPlayerClientResult result;
    // The report just filed is not in the earlier count, hence the minus one. With no earlier
    // reports this gives 5 - 0 - 1 = 4; with four it gives 0, and the next one inside the window
    // is refused above.
    result.SubmissionsRemaining = static_cast<std::int32_t>(ReportsPerDay - filed - 1);
    return WriteResult(result);
}

// Recorded for whoever runs the service; no e-mail is ever sent from here.
Json SendAccountRecoveryEmail(ServiceCall& call) {
    const auto request = ReadRequest<SendAccountRecoveryEmailRequest>(call);
    if (!IsValidEmail(request.Email)) {
        throw ServiceError(400, PlayFabErrorCode::InvalidEmailAddress, "The e-mail address is not valid.");
    }
    auto tx = call.Store.Begin();
    // Searches the log-in address set by AddUsernamePassword; a contact address from
    // AddOrUpdateContactEmail is not looked at.
    SqliteStatement account = tx.Prepare("SELECT player_id FROM accounts WHERE email_key = ?1");
    account.Bind(1, LowerAscii(request.Email));
    if (!account.Step()) {
        throw ServiceError(400, PlayFabErrorCode::NoContactEmailAddressFound, "No account has this e-mail address.");
    }
    const std::string playerId = account.Text(0);
    SqliteStatement insert =
        tx.Prepare("INSERT INTO recovery_emails(email, player_id, requested_at) VALUES(?1, ?2, ?3)");
    // The address is recorded as typed in the request, although the look-up used its lower-case
    // form.
    insert.Bind(1, request.Email).Bind(2, playerId).Bind(3, ToStored(call.Now));
    insert.Run();
    tx.Commit();
    engine::Log::Info("Account recovery e-mail for player " + playerId + " recorded (not sent).");
    return Json::object();
}

}  // namespace

// Makes the keys for e-mail addresses and user names, both when they are stored and when they are
// looked up. A change here would leave stored keys that no longer match. The unsigned char
// parameter keeps std::tolower defined for bytes above 127.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A check of the form only; it does not show that the mailbox exists. Lengths are in bytes, and
// bytes above 0x7f are let through.
bool IsValidEmail(std::string_view email) {
    if (email.size() < 3 || email.size() > 254) {
        return false;
    }
    for (unsigned char c : email) {
        // Refuses the space, the control characters below it and DEL, so line breaks cannot get
        // into a stored address.
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    // Exactly one @ is allowed: the second search starts just after the first hit and has to find
    // nothing.
    const std::size_t at = email.find('@');
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view local = email.substr(0, at);
    const std::string_view domain = email.substr(at + 1);
    // The domain needs a dot that is neither first, last nor doubled, so its shortest form has
    // three characters. If the @ is the last character the domain is empty, and the search for a
    // dot already refuses it.
    return !local.empty() && local.size() <= 64 && domain.find('.') != std::string_view::npos &&
           !domain.starts_with('.') && !domain.ends_with('.') && domain.find("..") == std::string_view::npos;
}

// A missing id, an empty one and the caller's own all mean the caller, and need no look-up. Any
// other id goes through RequireAccount before it is returned.
std::string TargetPlayer(ServiceStore::Transaction& tx, const ServiceCall& call,
                         const std::optional<std::string>& playFabId) {
    if (!playFabId.has_value() || playFabId->empty() || *playFabId == call.PlayerId) {
        return call.PlayerId;
    }
    RequireAccount(tx, *playFabId);
    return *playFabId;
}

// Fills only the parts that were asked for and leaves the others unset. Log-ins use it as well as
// GetPlayerCombinedInfo, all inside the transaction they already have open, so the parts are read
// together with the rest of the call. The isCaller flag must be right, since it alone decides what
// is held back.
GetPlayerCombinedInfoResultPayload ReadCombinedInfo(ServiceStore::Transaction& tx, std::string_view playerId,
                                                    bool isCaller, const GetPlayerCombinedInfoRequestParams& what,
                                                    const engine::DateTime& now) {
    GetPlayerCombinedInfoResultPayload payload;
    if (what.GetUserAccountInfo) {
        payload.AccountInfo = ReadAccountInfo(tx, playerId, isCaller);
    }
    if (what.GetPlayerProfile) {
        payload.PlayerProfile = ReadProfile(tx, playerId, what.ProfileConstraints);
    }
    if (what.GetPlayerStatistics) {
        payload.PlayerStatistics = ReadStatistics(tx, playerId, what.PlayerStatisticNames);
    }
    if (what.GetTitleData) {
        payload.TitleData = ReadServedTitleData(tx, what.TitleDataKeys, now);
    }
    if (what.GetUserData) {
        // The last argument is true when the data belongs to someone other than the caller; the
        // same holds for the read-only data below.
        payload.UserData = ReadUserData(tx, playerId, UserDataKind::Private, what.UserDataKeys, !isCaller);
    }
    if (what.GetUserReadOnlyData) {
        payload.UserReadOnlyData =
            ReadUserData(tx, playerId, UserDataKind::ReadOnly, what.UserReadOnlyDataKeys, !isCaller);
    }
    // A player's belongings are not shown to others.
    if (what.GetUserInventory && isCaller) {
        payload.UserInventory = ReadInventory(tx, playerId);
    }
    if (what.GetUserVirtualCurrency && isCaller) {
        payload.UserVirtualCurrency = ReadBalances(tx, playerId);
        // An empty map, not an unset one: the balances are answered without any recharge times.
        payload.UserVirtualCurrencyRechargeTimes = StringMap<VirtualCurrencyRechargeTime>();
    }
    return payload;
}

// Each entry pairs a flag with its handler. The flag is false for the log-ins and the account
// recovery, which do not use call.PlayerId, and true for the handlers that do. A new operation
// that reads or changes the caller's account needs true.
void AddAccountOperations(OperationTable& table) {
    table["LoginWithAndroidDeviceID"] = {false, [](ServiceCall& call) {
        const auto request = ReadRequest<LoginWithAndroidDeviceIDRequest>(call);
        return LogInWithIdentity(call, IdentityKind::AndroidDevice, request.AndroidDeviceId, "AndroidDeviceId",
                                 request.CreateAccount, request.InfoRequestParameters);
    }};
    // The iOS request calls its field DeviceId while the Android one says AndroidDeviceId; the
    // name passed on for errors follows each request.
    table["LoginWithIOSDeviceID"] = {false, [](ServiceCall& call) {
        const auto request = ReadRequest<LoginWithIOSDeviceIDRequest>(call);
        return LogInWithIdentity(call, IdentityKind::IOSDevice, request.DeviceId, "DeviceId", request.CreateAccount,
                                 request.InfoRequestParameters);
    }};
    table["LoginWithCustomID"] = {false, [](ServiceCall& call) {
        const auto request = ReadRequest<LoginWithCustomIDRequest>(call);
        return LogInWithIdentity(call, IdentityKind::CustomId, request.CustomId, "CustomId", request.CreateAccount,
                                 request.InfoRequestParameters);
    }};
    table["LoginWithEmailAddress"] = {false, LoginWithEmailAddress};
    table["SendAccountRecoveryEmail"] = {false, SendAccountRecoveryEmail};
    table["AddUsernamePassword"] = {true, AddUsernamePassword};
    // The three link operations differ only in the request type and the kind, so the rules for
    // ownership and forceLink stay in LinkIdentity alone.
    table["LinkCustomID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<LinkCustomIDRequest>(call);
        return LinkIdentity(call, IdentityKind::CustomId, request.CustomId, "CustomId", request.ForceLink);
    }};
    table["LinkAndroidDeviceID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<LinkAndroidDeviceIDRequest>(call);
        return LinkIdentity(call, IdentityKind::AndroidDevice, request.AndroidDeviceId, "AndroidDeviceId",
                            request.ForceLink);
    }};
    table["LinkIOSDeviceID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<LinkIOSDeviceIDRequest>(call);
        return LinkIdentity(call, IdentityKind::IOSDevice, request.DeviceId, "DeviceId", request.ForceLink);
    }};
    table["UnlinkCustomID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<UnlinkCustomIDRequest>(call);
        return UnlinkIdentity(call, IdentityKind::CustomId, request.CustomId, "CustomId");
    }};
    table["UnlinkAndroidDeviceID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<UnlinkAndroidDeviceIDRequest>(call);
        return UnlinkIdentity(call, IdentityKind::AndroidDevice, request.AndroidDeviceId, "AndroidDeviceId");
    }};
    table["UnlinkIOSDeviceID"] = {true, [](ServiceCall& call) {
        const auto request = ReadRequest<UnlinkIOSDeviceIDRequest>(call);
        return UnlinkIdentity(call, IdentityKind::IOSDevice, request.DeviceId, "DeviceId");
    }};
    table["GetAccountInfo"] = {true, GetAccountInfo};
    table["GetPlayerProfile"] = {true, GetPlayerProfile};
    table["GetPlayerCombinedInfo"] = {true, GetPlayerCombinedInfo};
    table["UpdateUserTitleDisplayName"] = {true, UpdateUserTitleDisplayName};
    table["AddOrUpdateContactEmail"] = {true, AddOrUpdateContactEmail};
    table["ReportPlayer"] = {true, ReportPlayer};
}

}  // namespace backend
