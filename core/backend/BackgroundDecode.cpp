/*
 * Creates the shared pool on the first call; later calls return the same one.
 */
#include "core/backend/BackgroundDecode.h"

namespace kiln {

engine::WorkerPool& DecodeWorkers() {
    static engine::WorkerPool workers(2);
    return workers;
}

}  // namespace kiln
