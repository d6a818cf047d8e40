/*
 * Ties the lifetime of a load to the reference: assignment, destruction and ReleaseAsset each give
 * back the load that is held, after checking that its handle is valid. The field table lists just
 * the address, so a load is not among the saved fields.
 */
#include "engine/assets/AssetReference.h"

#include "engine/log/Log.h"

namespace engine {

KILN_FIELD_TABLE(AssetReference, Reflected, KILN_SAVED_FIELD(_address))

AssetReference& AssetReference::operator=(const AssetReference& other) {
    if (this != &other) {
        if (mOperation.IsValid()) {
            mOperation.Release();
        }
        mOperation = AssetHandle<>();
        _address = other._address;
    }
    return *this;
}

AssetReference& AssetReference::operator=(AssetReference&& other) noexcept {
    if (this != &other) {
        if (mOperation.IsValid()) {
            mOperation.Release();
        }
        // The exchange leaves the other reference with an empty handle, so its destructor does not
        // release this load a second time.
        mOperation = std::exchange(other.mOperation, {});
        _address = std::move(other._address);
    }
    return *this;
}

AssetReference::~AssetReference() {
    if (mOperation.IsValid()) {
        mOperation.Release();
    }
}

bool AssetReference::RuntimeKeyIsValid() const {
    // HasCurrent is asked before Current, which throws when no asset system exists.
    return !_address.empty() && AssetSystem::HasCurrent() && AssetSystem::Current().Catalogue().Find(_address) != nullptr;
}

void AssetReference::ReleaseAsset() {
    if (!mOperation.IsValid()) {
        Log::Error("AssetReference \"" + _address + "\": ReleaseAsset without a valid load");
        mOperation = AssetHandle<>();
        return;
    }
    mOperation.Release();
    mOperation = AssetHandle<>();
}

void AssetReference::ReportAlreadyLoaded() const {
    Log::Error("AssetReference \"" + _address + "\" is already loaded or loading; its handle is given again");
}

}  // namespace engine
