#pragma once

#include <string>
#include <utility>

#include "engine/formats/Png.h"
#include "engine/scene/Object.h"

namespace engine {

// A picture a camera draws into: its size and 8-bit RGBA pixels, rows from
// the top. One texture at a time is the active render target, the one pixel
// reads copy from.
class RenderTexture final : public Object {
public:
    RenderTexture(std::string name, int width, int height) : Object(std::move(name)) {
        mImage.Width = width;
        mImage.Height = height;
        mImage.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    }
    ~RenderTexture() override {
        if (Active() == this) SetActive(nullptr);
    }

    int width() const { return mImage.Width; }
    int height() const { return mImage.Height; }
    RgbaImage& image() { return mImage; }
    const RgbaImage& image() const { return mImage; }

    static RenderTexture* Active() { return ActiveSlot(); }
    static void SetActive(RenderTexture* texture) { ActiveSlot() = texture; }

private:
    static RenderTexture*& ActiveSlot() {
        static RenderTexture* active = nullptr;
        return active;
    }

    RgbaImage mImage;
};

}  // namespace engine
