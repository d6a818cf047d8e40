#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Object.h"

namespace engine {

class DataAsset;

namespace detail {
// Runs OnEnable once, when the asset is ready (loaded or cloned).
void EnableDataAsset(DataAsset& asset);
}  // namespace detail

// A named object of editor data that lives outside every scene: controllers,
// transition settings, palettes, resource interfaces. A concrete class puts
// KILN_REFLECT in its body and has a field table whose base is DataAsset (or
// a class below it); its saved fields are what a *.asset.json file sets, and
// it is registered with TypeRegistry so that such a file can name it.
// References to other assets are Ref<T> fields.
class DataAsset : public Object, public Reflected {
    KILN_REFLECT(DataAsset)

public:
    ~DataAsset() override;

    // A new instance of the original's exact class with a copy of every field
    // of its table and its name: values are copied deeply, Ref fields point at
    // the same objects, so assets the original refers to are shared. The copy
    // runs OnEnable. Its owner destroys it with Object::DestroyImmediate.
    static std::unique_ptr<DataAsset> Instantiate(const DataAsset& original);
    template <typename T>
    static std::unique_ptr<T> Instantiate(const T& original) {
        std::unique_ptr<DataAsset> copy = Instantiate(static_cast<const DataAsset&>(original));
        return std::unique_ptr<T>(static_cast<T*>(copy.release()));
    }

protected:
    DataAsset() = default;
    DataAsset(const DataAsset&) = delete;
    DataAsset& operator=(const DataAsset&) = delete;

    // When the asset is ready: after its file has been read, or once cloned.
    virtual void OnEnable() {}
    // When it is destroyed (before OnDestroy), if it was enabled.
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Destroy and DestroyImmediate both end a data asset at once: OnDisable,
    // OnDestroy, then it reads as gone. Its memory stays with its owner.
    void DestroyObject(bool immediate) override;

private:
    friend void detail::EnableDataAsset(DataAsset& asset);

    bool mEnabled = false;
};

}  // namespace engine
