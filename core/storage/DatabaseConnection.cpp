#include "core/storage/DatabaseConnection.h"

#include "core/log/Logger.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(DatabaseConnection, engine::Reflected,
    KILN_SAVED_FIELD(_processIntervalMillis),
    KILN_SAVED_FIELD(_maximumIntervalMillis))

void DatabaseConnection::QueueWriteRequest(std::shared_ptr<IDatabaseRequest> request) {
    if (!request) {
        throw std::invalid_argument("DatabaseConnection: null write request");
    }
    mWriteRequests.push_back(std::move(request));
}

void DatabaseConnection::QueueReadRequest(std::shared_ptr<IDatabaseRequest> request) {
    if (!request) {
        throw std::invalid_argument("DatabaseConnection: null read request");
    }
    mReadRequests.push_back(std::move(request));
}

void DatabaseConnection::ProcessRequests(float deltaTime) {
    mMillisUntilSync -= static_cast<std::int32_t>(deltaTime * 1000.0f);
    if (mMillisUntilSync > 0) {
        return;
    }
    const std::size_t writes = mWriteRequests.size();
    const std::size_t reads = mReadRequests.size();

    // The queue is moved out before the hand-over, so a request queued from
    // a completion during the call is kept for the next pass, not dropped.
    // Reads queued while the writes are handed over still go in this pass.
    const auto handOver = [this](DatabaseRequestList& queue, bool write) {
        mBatch.swap(queue);
        try {
            if (write) {
                ProcessWriteRequests(mBatch);
            } else {
                ProcessReadRequests(mBatch);
            }
        } catch (const std::exception& exception) {
            // Nothing leaves the frame tick.
            Logger::LogException(exception);
        }
        mBatch.clear();
    };
    if (writes > 0) {
        handOver(mWriteRequests, true);
    }
    if (!mReadRequests.empty()) {
        handOver(mReadRequests, false);
    }

    const std::int32_t next = writes + reads > 0
        ? std::min(mNextSyncMillis + _processIntervalMillis, _maximumIntervalMillis)
        : _processIntervalMillis;
    mNextSyncMillis = next;
    mMillisUntilSync += next;
}

}  // namespace kiln
