#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/assets/BinaryAsset.h"
#include "engine/assets/DataAsset.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/TextResources.h"
#include "engine/util/TypeName.h"

namespace engine {

// What a content file loads as (docs/content-formats.md): the file's
// extension decides.
enum class AssetKind {
    Template,  // *.template.json: an object tree, instantiated by copy
    Scene,     // *.scene.json: the root objects of a scene
    Data,      // *.asset.json: a DataAsset of a registered class
    Texture,   // *.png: a Texture2D
    Text,      // any other file: a TextAsset
    Binary,    // *.bytes: a BinaryAsset
};

const char* AssetKindName(AssetKind kind);

// Where one asset is: its address (the primary key), the file under the
// content root, its kind and its labels.
struct ResourceLocation {
    std::string PrimaryKey;
    std::string InternalId;  // the file's path under the content root, with "/"
    AssetKind Kind = AssetKind::Text;
    std::vector<std::string> Labels;

    bool HasLabel(const std::string& label) const;
};

enum class AsyncOperationStatus { None, Succeeded, Failed };

// Why an asset operation failed: an unknown key, an asset of another type,
// an injected failure. ContentError is the kind for files that break their
// format; its text names the file and the element.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ContentError : public AssetError {
public:
    using AssetError::AssetError;
};

// Failures a test can inject into the loads of one address.
enum class LoadFault {
    None,
    NullResult,     // the load succeeds with no asset
    Exception,      // the load fails with an AssetError
    InvalidHandle,  // at completion the operation is torn down: every handle to it reads invalid
};

class SceneInstance;

namespace detail {

// Work the asset system finishes on a later frame: ticked once per frame,
// through the main-thread dispatcher, until it reports that it is over.
class FrameWork {
public:
    virtual ~FrameWork() = default;
    virtual bool Tick(int frame) = 0;
};

}  // namespace detail

// The type a load asks for: which kinds of asset can be one, and how a
// loaded asset is seen as one.
struct AssetType {
    std::type_index Id = typeid(Object);
    std::string Name;
    unsigned KindMask = 0;
    // The loaded asset as this type: the asset itself when it is one, else,
    // for a template's root object, its first component of this type; null
    // when neither.
    Object* (*FromAsset)(Object* asset) = nullptr;

    bool Matches(AssetKind kind) const { return (KindMask & (1u << static_cast<unsigned>(kind))) != 0; }

    template <typename T>
    static AssetType Of();
};

namespace detail {

constexpr unsigned KindBit(AssetKind kind) { return 1u << static_cast<unsigned>(kind); }

template <typename T>
constexpr unsigned KindsOf() {
    if constexpr (std::is_same_v<T, SceneInstance>) {
        return KindBit(AssetKind::Scene);
    } else if constexpr (std::is_same_v<T, Object>) {
        return KindBit(AssetKind::Template) | KindBit(AssetKind::Data) | KindBit(AssetKind::Texture) |
               KindBit(AssetKind::Text) | KindBit(AssetKind::Binary);
    } else if constexpr (std::is_base_of_v<GameObject, T> || std::is_base_of_v<Component, T>) {
        return KindBit(AssetKind::Template);
    } else if constexpr (std::is_base_of_v<DataAsset, T>) {
        return KindBit(AssetKind::Data);
    } else if constexpr (std::is_same_v<T, Texture2D>) {
        return KindBit(AssetKind::Texture);
    } else if constexpr (std::is_same_v<T, TextAsset>) {
        return KindBit(AssetKind::Text);
    } else if constexpr (std::is_same_v<T, BinaryAsset>) {
        return KindBit(AssetKind::Binary);
    } else {
        static_assert(!std::is_base_of_v<Object, T>, "no kind of asset loads as this type");
        // An interface: components of templates and data assets may implement it.
        return KindBit(AssetKind::Template) | KindBit(AssetKind::Data);
    }
}

template <typename T>
Object* AssetAs(Object* asset) {
    if (asset == nullptr) {
        return nullptr;
    }
    if (dynamic_cast<T*>(asset) != nullptr) {
        return asset;
    }
    if constexpr (std::is_base_of_v<Component, T> || !std::is_base_of_v<Object, T>) {
        if (auto* root = dynamic_cast<GameObject*>(asset)) {
            return dynamic_cast<Object*>(root->GetComponent<T>());
        }
    }
    return nullptr;
}

}  // namespace detail

template <typename T>
AssetType AssetType::Of() {
    AssetType type;
    type.Id = typeid(T);
    type.Name = TypeName(typeid(T));
    type.KindMask = detail::KindsOf<T>();
    if constexpr (!std::is_same_v<T, SceneInstance>) {
        type.FromAsset = &detail::AssetAs<T>;
    }
    return type;
}

}  // namespace engine
