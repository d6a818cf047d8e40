#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"

namespace engine {

// A content file of raw bytes ("*.bytes"): prepared data in a format of the
// game's own. Code that reads one decodes it once through Decoded, which
// keeps the result with the asset, so every user shares one decoded copy.
class BinaryAsset final : public Object {
public:
    BinaryAsset(std::string name, std::vector<std::uint8_t> bytes) : Object(std::move(name)), mBytes(std::move(bytes)) {}

    std::span<const std::uint8_t> Bytes() const { return mBytes; }

    // decode(bytes) -> std::unique_ptr<T> (or shared_ptr); its exceptions pass
    // through and nothing is kept, so a broken file fails every time.
    template <typename T, typename Decode>
    std::shared_ptr<const T> Decoded(Decode&& decode) const {
        if (!mDecoded || mDecodedType != typeid(T)) {
            std::shared_ptr<const T> value(decode(Bytes()));
            mDecoded = value;
            mDecodedType = typeid(T);
            return value;
        }
        return std::static_pointer_cast<const T>(mDecoded);
    }

private:
    std::vector<std::uint8_t> mBytes;
    mutable std::shared_ptr<const void> mDecoded;
    mutable std::type_index mDecodedType = typeid(void);
};

}  // namespace engine
