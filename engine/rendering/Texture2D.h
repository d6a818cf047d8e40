#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/formats/Png.h"
#include "engine/scene/Object.h"

namespace engine {

// An image as the game sees it without a GPU: its size and 8-bit RGBA
// pixels, rows from the top. PNG files of the content folder load as one.
class Texture2D final : public Object {
public:
    Texture2D(std::string name, RgbaImage image) : Object(std::move(name)), mImage(std::move(image)) {}

    int width() const { return mImage.Width; }
    int height() const { return mImage.Height; }
    const std::vector<std::uint8_t>& pixels() const { return mImage.Pixels; }

private:
    RgbaImage mImage;
};

}  // namespace engine
