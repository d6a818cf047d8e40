#pragma once

#include "core/resources/ResourceManager.h"
#include "engine/rendering/Texture2D.h"

namespace kiln::test {

// A loaded picture as the resource manager stores it.
class StoredPicture final : public ResourceManager::IResource {
public:
    explicit StoredPicture(engine::Texture2D* picture) : mPicture(picture) {}
    engine::Object* Asset() const override { return mPicture; }
    void Release() override {}

private:
    engine::Texture2D* mPicture;
};

}  // namespace kiln::test
