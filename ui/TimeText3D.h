#pragma once

#include <memory>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/time/TimeSpan.h"
#include "ui/ArrayTimer.h"

namespace kiln {

// A time shown as world-space 3D text (the stadium clocks of a track): the
// target time is formatted through an ArrayTimer into a buffer made once,
// once per frame while dirty and enabled. The text mesh is drawn by the
// MeshFilter on the same object, which other displays may share.
class TimeText3D : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TimeText3D)
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TimeText3D>(*this); }

    engine::TimeSpan TargetTimeSpan() const { return mTargetTimeSpan; }
    // Also marks the text dirty.
    void SetTargetTimeSpan(engine::TimeSpan timeSpan) {
        mTargetTimeSpan = timeSpan;
        IsDirty = true;
    }
    int MaximumLength() const { return _maximumlength; }
    bool HasFlag(ArrayTimer::Digit flag) const {
        return (static_cast<ArrayTimer::Digit>(_digits) & flag) == flag;
    }

    // The text last formatted (UTF-16, up to its terminating zero).
    const std::u16string& text() const { return mText; }

    bool IsDirty = false;
    int _maximumlength = 128;
    // ArrayTimer::Digit flags; minutes, seconds and milliseconds by default.
    std::int32_t _digits = 4 | 8 | 16;

protected:
    void OnEnable() override;
    void Update() override;

private:
    engine::TimeSpan mTargetTimeSpan;
    std::shared_ptr<ArrayTimer> mTimer;
    std::u16string mText;
};

}  // namespace kiln
