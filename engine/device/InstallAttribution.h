#pragma once

#include <memory>

#include "engine/scene/Component.h"

namespace engine {

// The install-attribution analytics package's component: it reports the
// install once it is switched on. Here it only records that it was.
class InstallAttribution : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<InstallAttribution>(*this); }

    bool Started() const { return mStarted; }

protected:
    void OnEnable() override { mStarted = true; }

private:
    bool mStarted = false;
};

}  // namespace engine
