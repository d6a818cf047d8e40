#pragma once

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabClientModels.h"
#include "core/app/ApplicationServices.h"
#include "core/backend/PlayFabAPIRequestWrapper.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/EnumInfo.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

class PlayFabStoreManager;

class IPlayFabStoreManagerSubscriber {
public:
    virtual ~IPlayFabStoreManagerSubscriber() = default;
    virtual void OnCatalogRefreshed(const std::string& catalogVersion, PlayFabStoreManager& storeManager) = 0;
    virtual void OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager& storeManager) = 0;
};

// A local copy of the back end's item catalogue and of the stores the game
// asks for, and purchases for virtual currency. Each of the three calls runs
// at most once at a time; a call made while its kind runs is answered at
// once with failure and leaves the running call alone.
//
// A purchase is sent once, never retried automatically, and carries an
// X-Purchase-Id made for that purchase, so a retry of the same call below us
// cannot charge twice. A store item without a price in the currency is
// refused here instead of being offered at 0.
//
// Main thread only. Replies that arrive after the manager is gone are dropped
// (the wrappers it owns drop them).
class PlayFabStoreManager : public IStoreManager {
public:
    enum class PurchaseResult : int {
        UnknownError = 0,
        InvalidPurchaseError = 1,
        PlayFabServiceError = 2,
        Success = 4,
    };

    // An item's custom data as texts; none when it has none or it could not be read.
    using CustomDataMap = std::optional<engine::OrderedMap<std::string, std::string>>;

    class CatalogItem {
    public:
        backend::CatalogItem PlatformData;
        std::string LocalizedPrice;
        CustomDataMap CustomData;

        // The price in that currency, or defaultPrice when the item has none.
        std::int32_t Price(const std::string& currencyId, std::int32_t defaultPrice) const;
        bool HasPrice(const std::string& currencyId) const;
    };

    class StoreItem {
    public:
        backend::StoreItem PlatformData;
        CustomDataMap CustomData;

        // The price in that currency; when it has none, the error
        // "Missing price for Currency Id: " + currencyId and 0.
        std::int32_t Price(const std::string& currencyId) const;
        bool HasPrice(const std::string& currencyId) const;
    };

    using CatalogMap = engine::OrderedMap<std::string, CatalogItem>;
    using StoreItemMap = engine::OrderedMap<std::string, StoreItem>;

    class Store {
    public:
        engine::DateTime StoreValidDateUTC = engine::DateTime::MinValue;
        StoreItemMap Items;
        // The same map object for the store's whole life, so views held by
        // screens stay current across refreshes.
        const StoreItemMap& GetItems() const { return Items; }
    };

    using RefreshCallback = std::function<void(bool success)>;
    // The item instance is the first one the purchase granted, when any.
    using PurchaseCallback =
        std::function<void(PurchaseResult result, const std::optional<backend::ItemInstance>& item)>;

    using CatalogRequestWrapper = PlayFabAPIRequestWrapper<backend::GetCatalogItemsRequest, backend::GetCatalogItemsResult>;
    using StoreRequestWrapper = PlayFabAPIRequestWrapper<backend::GetStoreItemsRequest, backend::GetStoreItemsResult>;
    using PurchaseRequestWrapper = PlayFabAPIRequestWrapper<backend::PurchaseItemRequest, backend::PurchaseItemResult>;

    // The client must outlive the manager.
    explicit PlayFabStoreManager(backend::PlayFabClientAPI& client);
    ~PlayFabStoreManager() override;
    PlayFabStoreManager(const PlayFabStoreManager&) = delete;
    PlayFabStoreManager& operator=(const PlayFabStoreManager&) = delete;

    // ---- The editor's fields, set before Initialize ----
    std::string _catalogVersion = "DefaultVersion";
    std::int32_t _catalogValidDurationSeconds = 300;
    std::int32_t _storeValidDurationSeconds = 300;

    // Makes the three requests with the catalogue version.
    void Initialize() override;

    bool IsCatalogValid() const;
    const CatalogMap& Catalog() const { return mCatalog; }
    const CatalogItem* GetCatalogItem(const std::string& itemId) const;

    bool HasValidStore(const std::string& storeId) const;
    // The cached store's items, valid or not; null when never fetched.
    const StoreItemMap* GetStoreItems(const std::string& storeId) const;
    const StoreItem* GetStoreItem(const std::string& storeId, const std::string& itemId) const;

    void Subscribe(IPlayFabStoreManagerSubscriber* subscriber);
    void Unsubscribe(IPlayFabStoreManagerSubscriber* subscriber);

    void RefreshCatalog(RefreshCallback onComplete = nullptr);
    void RefreshStore(const std::string& storeId, RefreshCallback onComplete = nullptr);
    void PurchaseItem(const std::string& itemId, const std::string& currencyId, const std::string& storeId,
                      PurchaseCallback onComplete = nullptr);

    // An item's custom data (null, a JSON text, or a parsed JSON object) as
    // a map of texts; none for null, for any other kind of value and for
    // anything that cannot be read (logged).
    static CustomDataMap ParseCustomData(const engine::Json& customData);

    // The purchase id sent with the purchase in flight (or the last one).
    const std::string& CurrentPurchaseId() const { return mPurchaseId; }

private:
    template <typename Notify>
    void NotifySubscribers(Notify&& notify);
    void NotifyCatalogRefreshed(bool success);
    void RequireInitialized() const;
    void StoreItems(const std::string& storeId, const std::vector<backend::StoreItem>& items);
    void RefusePurchase(const PurchaseCallback& onComplete) const;
    static std::string NewPurchaseId();

    backend::PlayFabClientAPI& mClient;
    std::vector<IPlayFabStoreManagerSubscriber*> mSubscribers;
    std::unique_ptr<CatalogRequestWrapper> mCatalogRefreshRequest;
    std::unique_ptr<StoreRequestWrapper> mStoreItemRefreshRequest;
    std::unique_ptr<PurchaseRequestWrapper> mPurchaseItemRequest;
    RefreshCallback mPendingCatalogRefreshCallback;
    RefreshCallback mPendingStoreRefreshCallback;
    PurchaseCallback mPendingPurchaseItemCallback;
    std::string mPurchaseId;
    engine::DateTime mCatalogValidDateUTC = engine::DateTime::MinValue;
    CatalogMap mCatalog;
    engine::OrderedMap<std::string, std::unique_ptr<Store>> mStores;
};

KILN_ENUM(PlayFabStoreManager::PurchaseResult, UnknownError, InvalidPurchaseError, PlayFabServiceError, Success)

}  // namespace kiln
