#pragma once

#include <cstdint>
#include <functional>

#include "race/controls/IInputBinding.h"
#include "race/controls/InputTable.h"

namespace kiln {

// Replays a recorded input table against the race clock, so a replay does not
// depend on the frame rate it is run at.
class ReplayInputBinding : public IInputBinding {
public:
    // raceTime gives the race clock in milliseconds.
    ReplayInputBinding(InputTable table, std::function<std::int32_t()> raceTime)
        : mTable(std::move(table)), mRaceTime(std::move(raceTime)) {}

    bool AutoAccelerate() const override { return false; }
    float Steering() const override { return Current().Steering; }
    float Throttle() const override { return Current().Throttle; }
    float Brake() const override { return Current().Brake; }
    bool Restart() const override { return false; }

    const InputTable& Table() const { return mTable; }

private:
    InputTable::Row Current() const { return mTable.At(mRaceTime ? mRaceTime() : 0); }

    InputTable mTable;
    std::function<std::int32_t()> mRaceTime;
};

}  // namespace kiln
