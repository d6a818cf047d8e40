#pragma once

#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine {

class Canvas;

// Nothing is drawn headless: sprites and textures are opaque, named handles
// that the game passes around and tests compare.
struct Sprite {
    std::string name;
};
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
};

// Something drawn on a canvas: a colour, whether pointer hits stop at it, and
// a counter of mesh rebuild requests.
class Graphic : public Component {
public:
    Color color() const { return mColor; }
    void SetColor(Color color) {
        mColor = color;
        SetVerticesDirty();
    }
    bool raycastTarget() const { return mRaycastTarget; }
    void SetRaycastTarget(bool value) { mRaycastTarget = value; }

    void SetVerticesDirty() { ++mVerticesDirtyCount; }
    int verticesDirtyCount() const { return mVerticesDirtyCount; }

    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
    // The nearest canvas at or above, or null.
    Canvas* canvas() const;

    // Whether a pointer at this screen point stops here: an active, enabled
    // raycast target on a rectangle that holds the point, under a canvas-group
    // chain that blocks raycasts.
    bool Raycast(Vector2 screenPoint) const;

private:
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool mRaycastTarget = true;
    int mVerticesDirtyCount = 0;
};

class Image : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }

    const std::shared_ptr<const Sprite>& sprite() const { return mSprite; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) {
        mSprite = std::move(sprite);
        SetVerticesDirty();
    }
    float fillAmount() const { return mFillAmount; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);

private:
    std::shared_ptr<const Sprite> mSprite;
    float mFillAmount = 1.0f;
};

class RawImage : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RawImage>(*this); }

    const std::shared_ptr<const Texture>& texture() const { return mTexture; }
    void SetTexture(std::shared_ptr<const Texture> texture) {
        mTexture = std::move(texture);
        SetVerticesDirty();
    }

private:
    std::shared_ptr<const Texture> mTexture;
};

}  // namespace engine
