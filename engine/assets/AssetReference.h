#pragma once

#include <string>
#include <utility>

#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetSystem.h"
#include "engine/fields/FieldTable.h"

namespace engine {

// An editor-set reference to one asset by its address, with a load of its
// own. In a content file it is the record {"_address": "..."}; the address
// is also the reference's identifier (AssetGUID), since this engine keys
// assets by address. The reference owns the handle of its load: copies take
// the address only, and destroying the reference releases its load.
class AssetReference : public Reflected {
    KILN_REFLECT(AssetReference)

public:
    AssetReference() = default;
    explicit AssetReference(std::string address) : _address(std::move(address)) {}
    AssetReference(const AssetReference& other) : Reflected(other), _address(other._address) {}
    // A move takes the load along.
    AssetReference(AssetReference&& other) noexcept
        : Reflected(other), _address(std::move(other._address)), mOperation(std::exchange(other.mOperation, {})) {}
    // Takes the other's address (and, moved, its load); a load of this
    // reference is released first.
    AssetReference& operator=(const AssetReference& other);
    AssetReference& operator=(AssetReference&& other) noexcept;
    ~AssetReference() override;

    const std::string& AssetGUID() const { return _address; }
    const std::string& RuntimeKey() const { return _address; }
    // A non-empty address that the catalogue knows.
    bool RuntimeKeyIsValid() const;

    // Starts this reference's load. While a load of it is valid, logs an
    // error and gives that load's handle again (without another use).
    template <typename T>
    AssetHandle<T> LoadAssetAsync() {
        if (mOperation.IsValid()) {
            ReportAlreadyLoaded();
        } else {
            mOperation = AssetSystem::Current().LoadAssetAsync(_address, AssetType::Of<T>());
        }
        return AssetHandle<T>(mOperation);
    }

    const AssetHandle<>& OperationHandle() const { return mOperation; }
    // The handle of its load is valid.
    bool IsValid() const { return mOperation.IsValid(); }
    bool IsDone() const { return mOperation.IsValid() && mOperation.IsDone(); }
    // The loaded asset; null until the load is done.
    Object* Asset() const { return IsDone() ? mOperation.Result() : nullptr; }
    // Gives the load back; without a valid load, logs an error.
    void ReleaseAsset();

protected:
    std::string _address;

private:
    void ReportAlreadyLoaded() const;

    AssetHandle<> mOperation;
};

}  // namespace engine
