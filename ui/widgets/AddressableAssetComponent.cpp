#include "ui/widgets/AddressableAssetComponent.h"

namespace kiln {

void AddressableAssetImage::OnLoadComplete(engine::Texture2D* asset) {
    engine::Image* image = Target();
    if (image == nullptr) {
        return;
    }
    // The canvas's sprites are named handles: the loaded texture's name.
    image->SetSprite(asset != nullptr ? std::make_shared<engine::Sprite>(engine::Sprite{asset->name()}) : nullptr);
}

}  // namespace kiln
