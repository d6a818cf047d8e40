/*
 * Clones, enables and destroys data assets, with mEnabled ensuring that OnDisable runs only where
 * OnEnable was started. A clone is filled through the field table of the original's class before
 * its own OnEnable runs. A hook that throws is reported with the asset's type and name, and the
 * work goes on.
 */
#include "engine/assets/DataAsset.h"

#include "engine/fields/CopyFields.h"
#include "engine/loop/Report.h"
#include "engine/util/TypeName.h"

namespace engine {

KILN_FIELD_TABLE(DataAsset, Reflected)

namespace {

std::string Where(const char* hook, const DataAsset& asset) {
    return std::string(hook) + " of " + QualifiedTypeName(typeid(asset)) + " '" + asset.name() + "'";
}

}  // namespace

namespace detail {

void EnableDataAsset(DataAsset& asset) {
    if (asset.mEnabled || !asset.IsAlive()) {
        return;
    }
    // Set before the hook, so a nested call returns at once and an asset whose OnEnable threw
    // still gets OnDisable.
    asset.mEnabled = true;
    try {
        asset.OnEnable();
    } catch (...) {
        ReportException(Where("OnEnable", asset), std::current_exception());
    }
}

}  // namespace detail

DataAsset::~DataAsset() = default;

std::unique_ptr<DataAsset> DataAsset::Instantiate(const DataAsset& original) {
    if (!original.IsAlive()) {
        throw std::invalid_argument("DataAsset::Instantiate: '" + original.name() + "' is destroyed");
    }
    const FieldTable& table = FieldTable::Of(original);
    std::unique_ptr<Reflected> made = table.Create();
    auto* copy = dynamic_cast<DataAsset*>(made.get());
    if (copy == nullptr) {
        throw std::logic_error("DataAsset::Instantiate: " + table.TypeName() + " made something else");
    }
    // Until here the first pointer still deletes an object that fails the cast.
    made.release();
    std::unique_ptr<DataAsset> owned(copy);
    CopyFields(table, original, *owned);
    owned->SetName(original.name());
    detail::EnableDataAsset(*owned);
    return owned;
}

void DataAsset::DestroyObject(bool /*immediate*/) {
    if (mEnabled) {
        mEnabled = false;
        try {
            OnDisable();
        } catch (...) {
            ReportException(Where("OnDisable", *this), std::current_exception());
        }
    }
    try {
        OnDestroy();
    } catch (...) {
        ReportException(Where("OnDestroy", *this), std::current_exception());
    }
    // Comes last, so both hooks run before this call marks the asset destroyed.
    MarkDestroyed();
}

}  // namespace engine
