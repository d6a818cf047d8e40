#pragma once

namespace kiln {

// One source of driving input, sampled by a control scheme once per rendered frame.
class IInputBinding {
public:
    virtual ~IInputBinding() = default;
    virtual bool AutoAccelerate() const = 0;
    // -1 left .. +1 right.
    virtual float Steering() const = 0;
    // 0..1.
    virtual float Throttle() const = 0;
    // 0..1.
    virtual float Brake() const = 0;
    virtual bool Restart() const = 0;
};

}  // namespace kiln
