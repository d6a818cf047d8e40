/*
 * Builds the ArrayTimer in OnEnable, so later changes to _digits or _maximumlength wait for the
 * next enable, and copies its text out in Update when dirty.
 */
#include "ui/TimeText3D.h"

namespace kiln {

KILN_FIELD_TABLE(TimeText3D, engine::Reflected, KILN_FIELD(_maximumlength), KILN_FIELD(_digits))

void TimeText3D::OnEnable() {
    mTimer = std::make_shared<ArrayTimer>(_maximumlength);
    mTimer->Presentation().Digits = static_cast<ArrayTimer::Digit>(_digits);
    mText.reserve(static_cast<std::size_t>(_maximumlength));
}

void TimeText3D::Update() {
    if (!IsDirty || mTimer == nullptr) return;
    mTimer->SetTime(mTargetTimeSpan);
    mText.clear();
    for (char16_t unit : mTimer->Chars()) {
        // Without a zero in the buffer, the loop ends with the span.
        if (unit == 0) break;
        mText.push_back(unit);
    }
    IsDirty = false;
}

}  // namespace kiln
