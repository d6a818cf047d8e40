/*
 * Caches a catalogue and the stores of a game backend, each with a time until which it counts as
 * fresh, and buys items at the cached prices. Initialize must come first: it builds one reusable
 * request per operation. A refresh sends its request, replaces the cached items when the result
 * arrives, then tells the subscribers and the caller's callback. PurchaseItem reads the price from
 * those caches, so an item not cached beforehand is refused. Each operation runs one call at a
 * time and keeps its callback in a member until the answer; a call made meanwhile is turned down
 * at once.
 */
#include "core/store/PlayFabStoreManager.h"

#include "core/log/Logger.h"
#include "engine/time/TimeSpan.h"
#include "engine/util/TypeName.h"

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace kiln {

namespace {

// Keeps a price of 0 apart from no price: 0 is returned as a value, while an absent price table or
// currency gives nullopt.
std::optional<std::uint32_t> FindPrice(const std::optional<backend::StringMap<std::uint32_t>>& prices,
                                       const std::string& currencyId) {
    if (!prices.has_value()) {
        return std::nullopt;
    }
    const auto found = prices->find(currencyId);
    if (found == prices->end()) {
        return std::nullopt;
    }
    return found->second;
}

// The service's prices are unsigned; the game hands them on as signed
// 32-bit values (so one above the signed range reads as negative).
std::int32_t ToSigned(std::uint32_t price) { return static_cast<std::int32_t>(price); }

// Top-level members of an object text named twice are an error: a map
// cannot hold both.
void RefuseRepeatedKeys(const std::string& text) {
    std::set<std::string> keys;
    const engine::Json::parser_callback_t check = [&keys](int depth, engine::Json::parse_event_t event,
                                                          engine::Json& parsed) {
        // Depth 1 is a key of the outermost object. {"a":"1","a":"2"} throws at the second a,
        // whereas {"a":"1","b":{"a":"2"}} passes here, its inner a being at depth 2.
        if (event == engine::Json::parse_event_t::key && depth == 1) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keys.insert(key).second) {
                throw engine::JsonError("custom data names the key \"" + key + "\" twice");
            }
        }
        return true;
    };
    // The caller has parsed the text already; this second pass is run only for the callback, which
    // sees both keys before the object merges them.
    const engine::Json checked = engine::Json::parse(text, check);
    (void)checked;
}

engine::OrderedMap<std::string, std::string> ToTextMap(const engine::Json& object) {
    engine::OrderedMap<std::string, std::string> map;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) {
            throw engine::JsonError("custom data value \"" + key + "\" is a " + engine::JsonTypeName(value) +
                                    ", not a string");
        }
        map.insert_or_assign(key, value.get<std::string>());
    }
    return map;
}

std::string SubscriberTypeName(const IPlayFabStoreManagerSubscriber& subscriber) {
    return engine::TypeName(typeid(subscriber));
}

}  // namespace

// ---- Items ----

bool PlayFabStoreManager::CatalogItem::HasPrice(const std::string& currencyId) const {
    return FindPrice(PlatformData.VirtualCurrencyPrices, currencyId).has_value();
}

std::int32_t PlayFabStoreManager::CatalogItem::Price(const std::string& currencyId, std::int32_t defaultPrice) const {
    const std::optional<std::uint32_t> price = FindPrice(PlatformData.VirtualCurrencyPrices, currencyId);
    return price.has_value() ? ToSigned(*price) : defaultPrice;
}

bool PlayFabStoreManager::StoreItem::HasPrice(const std::string& currencyId) const {
    return FindPrice(PlatformData.VirtualCurrencyPrices, currencyId).has_value();
}

// A missing price returns 0, the same as a free item, so callers that must tell them apart ask
// HasPrice.
std::int32_t PlayFabStoreManager::StoreItem::Price(const std::string& currencyId) const {
    const std::optional<std::uint32_t> price = FindPrice(PlatformData.VirtualCurrencyPrices, currencyId);
    if (!price.has_value()) {
        Logger::LogError("Missing price for Currency Id: " + currencyId);
        return 0;
    }
    return ToSigned(*price);
}

// ---- Manager ----

PlayFabStoreManager::PlayFabStoreManager(backend::PlayFabClientAPI& client) : mClient(client) {}

PlayFabStoreManager::~PlayFabStoreManager() = default;

// The catalogue version is copied into each request here, so a later change of _catalogVersion
// reaches the requests only through another Initialize.
void PlayFabStoreManager::Initialize() {
    backend::PlayFabClientAPI& client = mClient;
    backend::GetCatalogItemsRequest catalogRequest;
    catalogRequest.CatalogVersion = _catalogVersion;
    mCatalogRefreshRequest = std::make_unique<CatalogRequestWrapper>(
        backend::BindOperation(client, &backend::PlayFabClientAPI::GetCatalogItems), std::move(catalogRequest));

    backend::GetStoreItemsRequest storeRequest;
    storeRequest.CatalogVersion = _catalogVersion;
    mStoreItemRefreshRequest = std::make_unique<StoreRequestWrapper>(
        backend::BindOperation(client, &backend::PlayFabClientAPI::GetStoreItems), std::move(storeRequest));

    // Every purchase carries its own id, so a repeat of the same call
    // cannot charge the player a second time.
    backend::PurchaseItemRequest purchaseRequest;
    purchaseRequest.CatalogVersion = _catalogVersion;
    // The wrapper is ours and calls its operation only inside our calls.
    PurchaseRequestWrapper::Operation purchase =
        [this, &client](const backend::PurchaseItemRequest& request,
                        backend::ResultCallback<backend::PurchaseItemResult> onSuccess, backend::ErrorCallback onFailure,
                        std::any customData, const backend::ExtraHeaders& extraHeaders) {
            // extraHeaders is const, hence the copy. mPurchaseId is read when the operation runs,
            // not when it is bound, so one wrapper can send a fresh id for each purchase.
            backend::ExtraHeaders headers = extraHeaders;
            headers.insert_or_assign(std::string(backend::PurchaseIdHeader), mPurchaseId);
            client.PurchaseItem(request, std::move(onSuccess), std::move(onFailure), std::move(customData), headers);
        };
    mPurchaseItemRequest = std::make_unique<PurchaseRequestWrapper>(std::move(purchase), std::move(purchaseRequest));
}

// Only the time is compared: the items stay in mCatalog after it has passed, and GetCatalogItem
// goes on returning them.
bool PlayFabStoreManager::IsCatalogValid() const { return mCatalogValidDateUTC >= engine::DateTime::UtcNow(); }

// The pointer leads into mCatalog, which a successful RefreshCatalog clears, so it must not be
// kept across a refresh.
const PlayFabStoreManager::CatalogItem* PlayFabStoreManager::GetCatalogItem(const std::string& itemId) const {
    const auto found = mCatalog.find(itemId);
    return found != mCatalog.end() ? &found->second : nullptr;
}

bool PlayFabStoreManager::HasValidStore(const std::string& storeId) const {
    const auto found = mStores.find(storeId);
    return found != mStores.end() && found->second->StoreValidDateUTC >= engine::DateTime::UtcNow();
}

const PlayFabStoreManager::StoreItemMap* PlayFabStoreManager::GetStoreItems(const std::string& storeId) const {
    const auto found = mStores.find(storeId);
    return found != mStores.end() ? &found->second->GetItems() : nullptr;
}

const PlayFabStoreManager::StoreItem* PlayFabStoreManager::GetStoreItem(const std::string& storeId,
                                                                         const std::string& itemId) const {
    const StoreItemMap* items = GetStoreItems(storeId);
    if (items == nullptr) {
        return nullptr;
    }
    const auto found = items->find(itemId);
    return found != items->end() ? &found->second : nullptr;
}

// The pointer is kept without ownership: a subscriber has to unsubscribe before it is destroyed,
// or the next notification would call into a dead object.
void PlayFabStoreManager::Subscribe(IPlayFabStoreManagerSubscriber* subscriber) {
    if (subscriber == nullptr) {
        throw std::invalid_argument("PlayFabStoreManager: null subscriber");
    }
    if (std::find(mSubscribers.begin(), mSubscribers.end(), subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + SubscriberTypeName(*subscriber));
        return;
    }
    mSubscribers.push_back(subscriber);
}

void PlayFabStoreManager::Unsubscribe(IPlayFabStoreManagerSubscriber* subscriber) {
    if (subscriber == nullptr) {
        throw std::invalid_argument("PlayFabStoreManager: null subscriber");
    }
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + SubscriberTypeName(*subscriber));
        return;
    }
    mSubscribers.erase(found);
}

template <typename Notify>
void PlayFabStoreManager::NotifySubscribers(Notify&& notify) {
    // A subscriber may subscribe or unsubscribe while being told: the ones
    // present at the start are told, unless they left before their turn.
    const std::vector<IPlayFabStoreManagerSubscriber*> subscribers = mSubscribers;
    // If A, B and C are present and A removes B while adding D, the search below skips B, C is
    // still told, and D, not in the copy, waits for the next event.
    for (IPlayFabStoreManagerSubscriber* subscriber : subscribers) {
        if (std::find(mSubscribers.begin(), mSubscribers.end(), subscriber) != mSubscribers.end()) {
            notify(*subscriber);
        }
    }
}

void PlayFabStoreManager::RefreshCatalog(RefreshCallback onComplete) {
    RequireInitialized();
    // A caller that comes in while a refresh is out is not attached to it: it gets false at once,
    // and the pending callback stays that of the first caller.
    if (mCatalogRefreshRequest->IsRunning()) {
        if (onComplete) {
            onComplete(false);
        }
        return;
    }
    if (onComplete) {
        mPendingCatalogRefreshCallback = std::move(onComplete);
    }
    mCatalogRefreshRequest->RunAsync(
        [this](const std::shared_ptr<const backend::GetCatalogItemsResult>& result) {
            // Counted from the arrival of the result, not from the request: with 600 seconds and
            // an arrival at 12:00:00, the catalogue is fresh up to and including 12:10:00.
            const engine::DateTime validUntil =
                engine::DateTime::UtcNow() + engine::TimeSpan::FromSeconds(_catalogValidDurationSeconds);
            mCatalogValidDateUTC = validUntil;
            mCatalog.clear();
            for (const backend::CatalogItem& item : result->Catalog) {
                CatalogItem cached;
                cached.PlatformData = item;
                // Here the custom data is text, wrapped as a JSON string to take ParseCustomData's
                // text branch. Empty text means no data and is sorted out first, because parsing
                // it would log an error.
                cached.CustomData =
                    item.CustomData.empty() ? std::nullopt : ParseCustomData(engine::Json(item.CustomData));
                mCatalog.insert_or_assign(item.ItemId, std::move(cached));
            }
            NotifyCatalogRefreshed(true);
        },
        [this](const backend::PlayFabError&) { NotifyCatalogRefreshed(false); });
}

// Runs after success and failure alike; a failure leaves the old items and time in place, and only
// the callback is given the outcome.
void PlayFabStoreManager::NotifyCatalogRefreshed(bool success) {
    NotifySubscribers([this](IPlayFabStoreManagerSubscriber& subscriber) {
        subscriber.OnCatalogRefreshed(_catalogVersion, *this);
    });
    // Taken out before it is called, so a callback stored during the call is not wiped afterwards.
    RefreshCallback callback = std::exchange(mPendingCatalogRefreshCallback, nullptr);
    if (callback) {
        callback(success);
    }
}

void PlayFabStoreManager::RefreshStore(const std::string& storeId, RefreshCallback onComplete) {
    RequireInitialized();
    if (mStoreItemRefreshRequest->IsRunning()) {
        if (onComplete) {
            onComplete(false);
        }
        return;
    }
    if (onComplete) {
        mPendingStoreRefreshCallback = std::move(onComplete);
    }
    mStoreItemRefreshRequest->Request().StoreId = storeId;
    mStoreItemRefreshRequest->RunAsync(
        [this](const std::shared_ptr<const backend::GetStoreItemsResult>& result) {
            const std::string storeId = result->StoreId;
            StoreItems(storeId, result->Store);
            NotifySubscribers([this, &storeId](IPlayFabStoreManagerSubscriber& subscriber) {
                subscriber.OnStoreRefreshed(storeId, *this);
            });
            RefreshCallback callback = std::exchange(mPendingStoreRefreshCallback, nullptr);
            if (callback) {
                callback(true);
            }
        },
        [this](const backend::PlayFabError&) {
            // Unlike after a failed catalogue refresh, subscribers hear nothing; the store's
            // earlier items and time stay.
            RefreshCallback callback = std::exchange(mPendingStoreRefreshCallback, nullptr);
            if (callback) {
                callback(false);
            }
        });
}

void PlayFabStoreManager::StoreItems(const std::string& storeId, const std::vector<backend::StoreItem>& items) {
    const engine::DateTime validUntil =
        engine::DateTime::UtcNow() + engine::TimeSpan::FromSeconds(_storeValidDurationSeconds);
    // An existing Store is refilled in place and not replaced, so its address stays the same
    // across refreshes; the StoreItem objects in it do not survive.
    auto found = mStores.find(storeId);
    if (found == mStores.end()) {
        found = mStores.try_emplace(storeId, std::make_unique<Store>()).first;
    }
    Store& store = *found->second;
    store.StoreValidDateUTC = validUntil;
    store.Items.clear();
    for (const backend::StoreItem& item : items) {
        StoreItem cached;
        cached.PlatformData = item;
        cached.CustomData = ParseCustomData(item.CustomData);
        store.Items.insert_or_assign(item.ItemId, std::move(cached));
    }
}

void PlayFabStoreManager::PurchaseItem(const std::string& itemId, const std::string& currencyId,
                                       const std::string& storeId, PurchaseCallback onComplete) {
    RequireInitialized();
    if (mPurchaseItemRequest->IsRunning()) {
        RefusePurchase(onComplete);
        return;
    }
    std::optional<std::int32_t> price;
    // A named store is the sole source of the price: an item missing from it is refused even if
    // the catalogue lists it.
    if (!storeId.empty()) {
        const StoreItem* item = GetStoreItem(storeId, itemId);
        if (item != nullptr) {
            // Price logs a missing currency; the purchase is then refused
            // here rather than offered to the service at 0.
            const std::int32_t storePrice = item->Price(currencyId);
            if (item->HasPrice(currencyId)) {
                price = storePrice;
            }
        }
    } else {
        const CatalogItem* item = GetCatalogItem(itemId);
        if (item != nullptr && item->HasPrice(currencyId)) {
            price = item->Price(currencyId, 0);
        }
    }
    // 0 is let through as a free item. A negative price comes from an unsigned one above
    // 2147483647: 3000000000 reads as -1294967296 and is refused.
    if (!price.has_value() || *price < 0) {
        RefusePurchase(onComplete);
        return;
    }
    backend::PurchaseItemRequest& request = mPurchaseItemRequest->Request();
    // The request object is reused, so these fields are written every time; without the nullopt, a
    // catalogue purchase would still name the store of the one before.
    request.ItemId = itemId;
    request.VirtualCurrency = currencyId;
    request.StoreId = storeId.empty() ? std::nullopt : std::optional<std::string>(storeId);
    request.Price = *price;
    mPendingPurchaseItemCallback = std::move(onComplete);
    // Must be set before RunAsync, whose operation puts it in the headers.
    mPurchaseId = NewPurchaseId();
    mPurchaseItemRequest->RunAsync(
        [this](const std::shared_ptr<const backend::PurchaseItemResult>& result) {
            std::optional<backend::ItemInstance> granted;
            if (!result->Items.empty()) {
                granted = result->Items.front();
            }
            PurchaseCallback callback = std::exchange(mPendingPurchaseItemCallback, nullptr);
            if (callback) {
                callback(PurchaseResult::Success, granted);
            }
        },
        [this](const backend::PlayFabError&) {
            PurchaseCallback callback = std::exchange(mPendingPurchaseItemCallback, nullptr);
            if (callback) {
                callback(PurchaseResult::InvalidPurchaseError, std::nullopt);
            }
        });
}

void PlayFabStoreManager::RefusePurchase(const PurchaseCallback& onComplete) const {
    if (onComplete) {
        onComplete(PurchaseResult::InvalidPurchaseError, std::nullopt);
    }
}

// The purchase wrapper is the last one Initialize builds, so its presence implies the other two.
void PlayFabStoreManager::RequireInitialized() const {
    if (mPurchaseItemRequest == nullptr) {
        throw std::logic_error("PlayFabStoreManager: used before Initialize");
    }
}

std::string PlayFabStoreManager::NewPurchaseId() {
    // 128 bits from the system's entropy source: unique across runs and
    // devices, which a counter would not be.
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    id.reserve(32);
    // Four words of 32 bits give 8 digits each, 32 in total. The low four bits go first, so
    // 0x1234abcd is written as dcba4321.
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int digit = 0; digit < 8; ++digit) {
            id.push_back(Digits[bits & 0x0F]);
            bits >>= 4;
        }
    }
    return id;
}

// Accepts an object or a text holding one, and turns errors into a log entry and nullopt, so one
// malformed entry costs its own custom data but not the refresh around it. {"tier":"3"} gives a
// map from tier to the text 3; {"tier":3} is refused, its value being a number.
PlayFabStoreManager::CustomDataMap PlayFabStoreManager::ParseCustomData(const engine::Json& customData) {
    try {
        if (customData.is_null()) {
            return std::nullopt;
        }
        if (customData.is_string()) {
            const std::string& text = customData.get_ref<const std::string&>();
            const engine::Json parsed = engine::ParseJson(text);
            if (!parsed.is_object()) {
                throw engine::JsonError(std::string("custom data text holds a ") + engine::JsonTypeName(parsed) +
                                        ", not an object");
            }
            // Has to work on the text, as the parsed object has already lost one of two equal
            // keys.
            RefuseRepeatedKeys(text);
            return ToTextMap(parsed);
        }
        if (customData.is_object()) {
            return ToTextMap(customData);
        }
        // Numbers, booleans and arrays end here and count as no data, without a log entry.
        return std::nullopt;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        return std::nullopt;
    }
}

}  // namespace kiln
