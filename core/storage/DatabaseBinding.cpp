#include "core/storage/DatabaseBinding.h"

#include "core/log/Logger.h"
#include "engine/time/TimeSpan.h"

namespace kiln {

KILN_FIELD_TABLE(DatabaseBinding, engine::Reflected,
    KILN_SAVED_FIELD(_name),
    KILN_SAVED_FIELD(_refreshPolicy),
    KILN_SAVED_FIELD(_refreshIntervalSeconds))

const std::string& DatabaseBinding::Name() const {
    return _name.empty() ? engine::FieldTable::Of(*this).TypeName() : _name;
}

bool DatabaseBinding::IsValid() const {
    switch (_refreshPolicy) {
        case DatabaseBindingRefreshPolicy::Optional:
            return true;
        case DatabaseBindingRefreshPolicy::Manual:
            return mLastRefreshTimeUTC > engine::DateTime::MinValue;
        case DatabaseBindingRefreshPolicy::Interval:
            // last > now - interval, written as a difference so that a clock
            // near the smallest time cannot step below it.
            return engine::DateTime::UtcNow() - mLastRefreshTimeUTC < engine::TimeSpan::FromSeconds(_refreshIntervalSeconds);
    }
    return false;
}

void DatabaseBinding::Prepare(Database& database, Callback onWriteDelegate, Callback onFetchDelegate) {
    mOnWriteDelegate = std::move(onWriteDelegate);
    mOnFetchDelegate = std::move(onFetchDelegate);
    if (!mInitialized) {
        OnPrepare(database);
        mInitialized = true;
    }
    Reset();
}

void DatabaseBinding::OnPrepare(Database&) {}

void DatabaseBinding::Reset() {
    for (const std::weak_ptr<IDatabaseRequest>& tracked : mRequests) {
        if (const std::shared_ptr<IDatabaseRequest> request = tracked.lock()) {
            request->Abandon();
        }
    }
    Clear();
    mRefreshing = false;
    mWriting = false;
    mLastRefreshTimeUTC = engine::DateTime::MinValue;
}

void DatabaseBinding::Fetch() {
    if (mRefreshing) {
        Logger::LogWarning("Attempted to fetch database binding when already syncing.");
        return;
    }
    mRefreshing = true;
    OnFetch();
}

void DatabaseBinding::OnFetchComplete(bool result) {
    if (!mRefreshing) {
        // The fetch this reports was abandoned by a Reset (a log-out with a
        // reply still on its way): it must neither make the binding valid
        // nor reach the database that prepared it.
        return;
    }
    mRefreshing = false;
    if (result) {
        mLastRefreshTimeUTC = engine::DateTime::UtcNow();
    }
    if (mOnFetchDelegate) {
        mOnFetchDelegate(result);
    }
}

void DatabaseBinding::Write(Database& database) {
    if (mWriting) {
        Logger::LogWarning("Attempted to write database binding when already writing.");
        return;
    }
    mWriting = true;
    if (IsValid()) {
        OnWrite(database);
    } else {
        Logger::LogError("Attempting to write database binding before valid.");
        OnWriteComplete(false);
    }
}

void DatabaseBinding::OnWriteComplete(bool result) {
    if (!mWriting) {
        return;  // abandoned by a Reset, as above
    }
    mWriting = false;
    if (mOnWriteDelegate) {
        mOnWriteDelegate(result);
    }
}

}  // namespace kiln
