/*
 * Turns client and ghost calls into replies over one store, bending them by the faults a test has
 * injected. HandleCall queues in-process calls on a single worker thread, while the HTTP server's
 * threads enter Process and ProcessGhost directly, so those two can run concurrently. Both take
 * the operation's fault first, then answer with its error or do the real work; for client calls
 * that is Run, which checks the request and turns exceptions into error replies. A delay is only
 * reported in the answer: HandleCall passes it to DelayedReplies, and an HTTP thread waits it out
 * itself.
 */
#include "service/BackendService.h"

#include "service/ContentSeed.h"
#include "service/Credentials.h"
#include "service/GameFunctions.h"
#include "engine/log/Log.h"
#include "engine/tasks/WorkerPool.h"

#include <exception>

namespace backend {

namespace {

using engine::Json;

constexpr std::string_view ClientPrefix = "/Client/";

// The operation a path names ("GetTime", "ExecuteFunction"), or empty.
std::string OperationName(std::string_view path) {
    if (path == ExecuteFunctionPath) {
        return "ExecuteFunction";
    }
    // Exactly one non-empty segment may follow the prefix: "/Client/GetTime" gives "GetTime",
    // while "/Client/" and "/Client/GetTime/x" give an empty name, which Run answers with 404
    // unless the table has such an entry.
    if (path.starts_with(ClientPrefix) && path.size() > ClientPrefix.size() &&
        path.find('/', ClientPrefix.size()) == std::string_view::npos) {
        return std::string(path.substr(ClientPrefix.size()));
    }
    return {};
}

// The first path segment, the key under which a ghost route's fault is injected: "/a/b" and "a/b"
// both give "a". Without a further slash, find returns npos and substr takes the rest.
std::string GhostRouteName(std::string_view path) {
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return std::string(path.substr(0, path.find('/')));
}

}  // namespace

// A thread that sends each delayed reply when its time comes. Replies still
// waiting when it stops go out as dropped connections.
class BackendService::DelayedReplies {
public:
    DelayedReplies() : mThread([this] { RunThread(); }) {}

    ~DelayedReplies() {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        mThread.join();
        // The thread is joined, so the map can be walked without the lock. Each waiting caller
        // still gets its one reply, without a body.
        for (auto& [deadline, pending] : mPending) {
            pending.ReplyTo(std::nullopt);
        }
    }

    // The delay counts from this moment, after the call has run, not from when the call arrived.
    // The wake-up is needed because the new reply may be due before the one the thread is waiting
    // for.
    void Add(std::chrono::milliseconds delay, Reply reply, std::optional<std::string> body) {
        {
            std::lock_guard lock(mMutex);
            mPending.emplace(std::chrono::steady_clock::now() + delay, Pending{std::move(reply), std::move(body)});
        }
        mWake.notify_all();
    }

private:
    struct Pending {
        Reply ReplyTo;
        std::optional<std::string> Body;
    };

    // Sends replies in order of deadline. Each wait is followed by a fresh pass through the loop,
    // so a spurious wake-up, an earlier arrival or a stop is noticed before anything is sent.
    void RunThread() {
        std::unique_lock lock(mMutex);
        while (!mStopping) {
            if (mPending.empty()) {
                mWake.wait(lock);
                continue;
            }
            const auto next = mPending.begin();
            if (std::chrono::steady_clock::now() < next->first) {
                mWake.wait_until(lock, next->first);
                continue;
            }
            // The entry is moved out and erased while the lock is held, then sent without it, so a
            // slow callback doesn't block Add, and one that leads to another Add doesn't deadlock.
            Pending due = std::move(next->second);
            mPending.erase(next);
            lock.unlock();
            due.ReplyTo(std::move(due.Body));
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    // A multimap, because two replies may share a deadline; those keep the order in which they
    // were added.
    std::multimap<std::chrono::steady_clock::time_point, Pending> mPending;
    bool mStopping = false;
    // Declared last: the thread starts in the constructor and uses the members above at once, so
    // they must exist first.
    std::thread mThread;
};

// mStore opens the path held in mSettings, so the settings must stay declared before it. Seeding
// and the tables are finished before the worker exists. Run reads mOperations without a lock,
// which relies on the table not changing after this.
BackendService::BackendService(BackendServiceSettings settings)
    : mSettings(std::move(settings)), mStore(mSettings.DatabasePath) {
    if (mSettings.ContentFolder.has_value()) {
        SeedFromContent(mStore, *mSettings.ContentFolder);
    }
    AddAccountOperations(mOperations);
    AddPlayerDataOperations(mOperations);
    AddStoreOperations(mOperations);
    AddEventOperations(mOperations);
    AddCloudScriptOperations(mOperations);
    RegisterHeartbeatFunctions(mFunctions);
    RegisterGameFunctions(mFunctions);
    mDelayed = std::make_unique<DelayedReplies>();
    // After mDelayed, since the worker's jobs hand their delayed answers to it.
    mWorker = std::make_unique<engine::WorkerPool>(1);
}

BackendService::~BackendService() {
    // The worker goes first because a job still running may call mDelayed->Add. Replies waiting
    // after that are sent as dropped by the second reset.
    mWorker.reset();
    mDelayed.reset();
}

// The clock's ticks are taken as they are and labelled UTC, with no conversion, so a custom clock
// must already count in UTC.
engine::DateTime BackendService::Now() const {
    const engine::DateTime now = mSettings.Clock ? mSettings.Clock() : engine::DateTime::UtcNow();
    return engine::DateTime(now.Ticks(), engine::DateTimeKind::Utc);
}

// Replaces an earlier fault for the same operation, along with whatever was left of its count.
void BackendService::InjectFault(const std::string& operation, InjectedFault fault) {
    std::lock_guard lock(mFaultMutex);
    mFaults.insert_or_assign(operation, fault);
}

void BackendService::ClearFaults() {
    std::lock_guard lock(mFaultMutex);
    mFaults.clear();
}

// Looks up and counts down under one lock, so concurrent calls can't both use up the last turn.
// With Times 2, the first call leaves 1 and the second reaches 0 and erases the entry; both get
// the fault. Without Times it stays until ClearFaults.
std::optional<InjectedFault> BackendService::TakeFault(const std::string& operation) {
    std::lock_guard lock(mFaultMutex);
    auto found = mFaults.find(operation);
    if (found == mFaults.end()) {
        return std::nullopt;
    }
    InjectedFault fault = found->second;
    if (found->second.Times.has_value() && --*found->second.Times <= 0) {
        mFaults.erase(found);
    }
    return fault;
}

void BackendService::HandleCall(const PlayFabCall& call, Reply reply) {
    // The call and the callback are captured by value, because the job runs after HandleCall has
    // returned.
    mWorker->Submit([this, call, reply]() {
        ServiceReply answer;
        try {
            answer = Process(call);
        } catch (const std::exception& error) {
            engine::Log::Exception(error);
            // Run answers its own exceptions, so this covers what is thrown around it. The
            // assignment to answer didn't happen then, so its delay is still zero and the drop
            // goes out at once.
            answer.Body = std::nullopt;
        }
        if (answer.Delay.count() > 0) {
            // Waiting elsewhere keeps the worker free, so a later call's reply can overtake a
            // delayed one.
            mDelayed->Add(answer.Delay, reply, std::move(answer.Body));
        } else {
            reply(std::move(answer.Body));
        }
    });
}

ServiceReply BackendService::Process(const PlayFabCall& call) {
    ServiceReply answer;
    const std::optional<InjectedFault> fault = TakeFault(OperationName(call.Path));
    if (fault.has_value()) {
        answer.Delay = fault->Delay;
    }
    // A failing fault returns before Run, so the store is untouched, and it takes precedence over
    // DropReply. A fault with only an Error set goes out with status 500.
    if (fault.has_value() && fault->FailsCall()) {
        answer.HttpStatus = fault->HttpStatus != 0 ? fault->HttpStatus : 500;
        answer.Body = EncodeErrorReply(answer.HttpStatus, fault->Error.value_or(PlayFabErrorCode::ServiceUnavailable),
                                       "An injected fault.");
        return answer;
    }
    answer.Body = Run(call, answer.HttpStatus);
    // Dropped only after Run, so the operation's writes stand although the client never hears of
    // them, as when a connection is lost after the work is done.
    if (fault.has_value() && fault->DropReply) {
        answer.Body = std::nullopt;
    }
    return answer;
}

// Returns the encoded reply and sets httpStatus on both the success and the error path. The checks
// go from cheap to costly: name, size, JSON, then session, so an oversized body is refused before
// it is parsed.
std::string BackendService::Run(const PlayFabCall& call, int& httpStatus) {
    auto refuse = [&httpStatus](const ServiceError& error) {
        httpStatus = error.HttpCode;
        return EncodeErrorReply(error.HttpCode, error.Code, error.what(), error.Details);
    };
    try {
        const std::string name = OperationName(call.Path);
        const auto operation = mOperations.find(name);
        if (operation == mOperations.end()) {
            throw ServiceError(404, PlayFabErrorCode::InvalidAPIEndpoint, "No operation answers " + call.Path + ".");
        }
        if (call.Body.size() > mSettings.MaxRequestBytes) {
            throw ServiceError(400, PlayFabErrorCode::InvalidParams,
                               "The request is larger than " + std::to_string(mSettings.MaxRequestBytes) + " bytes.");
        }
        std::string parseError;
        std::optional<Json> body = engine::TryParseJson(call.Body, &parseError);
        if (!body.has_value() || !body->is_object()) {
            throw ServiceError(400, PlayFabErrorCode::InvalidParams,
                               "The request is not a JSON object" + (parseError.empty() ? "" : ": " + parseError));
        }
        ServiceCall serviceCall{mStore, mSettings, mFunctions, call, Now(), std::move(*body), {}, {}, {}};
        if (operation->second.NeedsSession) {
            const std::optional<std::string> ticket = call.FindHeader(AuthorizationHeader);
            if (ticket.has_value()) {
                serviceCall.TicketHash = HashTicket(*ticket);
                // This transaction covers only the session lookup and ends with the block, before
                // the handler runs and can begin its own.
                auto tx = mStore.Begin();
                if (auto player = FindSessionPlayer(tx, serviceCall.TicketHash, serviceCall.Now)) {
                    serviceCall.PlayerId = std::move(*player);
                    SqliteStatement entity = tx.Prepare("SELECT entity_id FROM accounts WHERE player_id = ?1");
                    entity.Bind(1, serviceCall.PlayerId);
                    serviceCall.EntityId = entity.Step() ? entity.Text(0) : std::string();
                }
            }
            // An absent header and a ticket without a live session both leave PlayerId empty, so
            // they get the same 401. Handlers that need a session can rely on a PlayerId being
            // set.
            if (serviceCall.PlayerId.empty()) {
                throw ServiceError(401, PlayFabErrorCode::NotAuthenticated,
                                   "The session ticket is missing, unknown or expired.");
            }
        }
        Json data = operation->second.Handler(serviceCall);
        httpStatus = 200;
        return EncodeSuccessReply(data);
    } catch (const ServiceError& error) {
        return refuse(error);
    } catch (const std::exception& error) {
        // Whatever the call had written is rolled back with its transaction.
        engine::Log::Error("Back-end call " + call.Path + " failed: " + error.what());
        // The client gets a fixed text; the exception's own message goes only to the log.
        return refuse(ServiceError(500, PlayFabErrorCode::ServiceUnavailable, "The service could not complete the call."));
    }
}

GhostServiceReply BackendService::ProcessGhost(const GhostRequest& request) {
    GhostServiceReply answer;
    const std::optional<InjectedFault> fault = TakeFault(GhostRouteName(request.Path));
    if (fault.has_value()) {
        answer.Delay = fault->Delay;
    }
    if (fault.has_value() && fault->FailsCall()) {
        GhostReply reply;
        reply.Status = fault->HttpStatus != 0 ? fault->HttpStatus : 500;
        // Only a 500 with an error code carries a body, with the code written as a decimal string.
        // Other injected statuses go out with the reply's default body.
        if (reply.Status == 500 && fault->Error.has_value()) {
            const std::string body = engine::DumpJson(
                Json{{"HttpCode", 500}, {"Error", std::to_string(static_cast<int>(*fault->Error))}});
            reply.Body.assign(body.begin(), body.end());
            reply.ContentType = "application/json";
        }
        answer.Reply = std::move(reply);
        return answer;
    }
    answer.Reply = HandleGhostRequest(mStore, mSettings, Now(), request);
    // As in Process, the request has already been carried out when its reply is dropped.
    if (fault.has_value() && fault->DropReply) {
        answer.Reply = std::nullopt;
    }
    return answer;
}

}  // namespace backend
