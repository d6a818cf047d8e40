// Inventory, virtual currencies, the catalogue, stores and purchases.

#include "service/Credentials.h"
#include "service/ServiceOperations.h"

#include <algorithm>

namespace backend {

namespace {

using engine::Json;

// Answers four client calls: the player's inventory and balances, the catalogue, one store's
// offers, and a purchase. Each handler reads its request, opens one store transaction and builds a
// result record that becomes the JSON reply; bad input leaves by exception. The catalogue handlers
// first settle on a catalogue version, because item and store rows are looked up under it.
// PurchaseItem is the one that writes: it looks for an earlier answer, checks the offer, charges,
// grants, records, and commits last. The handlers keep no state of their own, so whatever must
// outlive a call is in the database.
constexpr std::size_t ItemInstanceIdBytes = 8;
// The refusal text in ReadPurchaseId spells out this limit as "1 to 64", so the two have to change
// together.
constexpr std::size_t MaximumPurchaseIdLength = 64;

// A missing settings row gives an empty version instead of an error. ResolveCatalogVersion then
// refuses any version a request names and passes the empty one on for a request that names none.
std::string PrimaryCatalogVersion(ServiceStore::Transaction& tx) {
    SqliteStatement statement = tx.Prepare("SELECT value FROM service_settings WHERE key = 'CatalogVersion'");
    return statement.Step() ? statement.Text(0) : std::string();
}

// The request's catalogue version, or the primary one when it names none.
std::string ResolveCatalogVersion(ServiceStore::Transaction& tx, const std::string& requested) {
    // Only the primary version is ever served. With "v2" as primary, a request for "" or "v2"
    // resolves to "v2", while "v1" is refused even if rows for it are still stored.
    const std::string primary = PrimaryCatalogVersion(tx);
    if (!requested.empty() && requested != primary) {
        throw InvalidParams("CatalogVersion", "No catalogue has the version " + requested + ".");
    }
    return primary;
}

// The prices column holds a JSON object from currency code to whole amount, such as {"GO": 120}. A
// currency absent from the map means the item can't be bought with it, which PurchaseItem relies
// on.
StringMap<std::uint32_t> ReadPrices(const std::string& text) {
    return engine::ClientJsonPlugin::FromJson<StringMap<std::uint32_t>>(engine::ParseJson(text));
}

// Items and balances are read in the same transaction, so the reply can't show a purchased item
// next to the balance from before its charge. The request is read but its value is not needed,
// since the player comes from the call.
Json GetUserInventory(ServiceCall& call) {
    ReadRequest<GetUserInventoryRequest>(call);
    auto tx = call.Store.Begin();
    GetUserInventoryResult result;
    result.Inventory = ReadInventory(tx, call.PlayerId);
    result.VirtualCurrency = ReadBalances(tx, call.PlayerId);
    return WriteResult(result);
}

Json GetCatalogItems(ServiceCall& call) {
    const auto request = ReadRequest<GetCatalogItemsRequest>(call);
    auto tx = call.Store.Begin();
    const std::string version = ResolveCatalogVersion(tx, request.CatalogVersion);
    GetCatalogItemsResult result;
    // Sorting by position keeps the stored order of the catalogue; without ORDER BY, SQLite
    // promises no order.
    SqliteStatement statement = tx.Prepare(
        "SELECT item_id, item_class, display_name, custom_data, prices FROM catalog_items "
        "WHERE catalog_version = ?1 ORDER BY position");
    statement.Bind(1, version);
    while (statement.Step()) {
        CatalogItem item;
        item.CatalogVersion = version;
        item.ItemId = statement.Text(0);
        item.ItemClass = statement.Text(1);
        item.DisplayName = statement.Text(2);
        // Custom data stays text for a catalogue item, whereas GetStoreItems parses it into JSON
        // for a store item. The two record types differ here, so the lines are not
        // interchangeable.
        item.CustomData = statement.Text(3);
        item.VirtualCurrencyPrices = ReadPrices(statement.Text(4));
        result.Catalog.push_back(std::move(item));
    }
    return WriteResult(result);
}

// Tells an unknown store from one that has no items: without this check GetStoreItems would answer
// an unknown id with an empty list. A store belongs to one catalogue version, so the id alone does
// not identify it.
void RequireStore(ServiceStore::Transaction& tx, const std::string& version, const std::string& storeId) {
    SqliteStatement statement = tx.Prepare("SELECT 1 FROM stores WHERE catalog_version = ?1 AND store_id = ?2");
    statement.Bind(1, version).Bind(2, storeId);
    if (!statement.Step()) {
        throw ServiceError(400, PlayFabErrorCode::StoreNotFound, "No store has the id " + storeId + ".");
    }
}

Json GetStoreItems(ServiceCall& call) {
    const auto request = ReadRequest<GetStoreItemsRequest>(call);
    if (request.StoreId.empty()) {
        throw InvalidParams("StoreId", "StoreId is required.");
    }
    auto tx = call.Store.Begin();
    const std::string version = ResolveCatalogVersion(tx, request.CatalogVersion);
    RequireStore(tx, version, request.StoreId);
    GetStoreItemsResult result;
    result.CatalogVersion = version;
    result.StoreId = request.StoreId;
    SqliteStatement statement = tx.Prepare(
        "SELECT item_id, prices, custom_data FROM store_items WHERE catalog_version = ?1 AND store_id = ?2 "
        "ORDER BY position");
    statement.Bind(1, version).Bind(2, request.StoreId);
    while (statement.Step()) {
        StoreItem item;
        item.ItemId = statement.Text(0);
        item.VirtualCurrencyPrices = ReadPrices(statement.Text(1));
        item.CustomData = engine::ParseJson(statement.Text(2));
        result.Store.push_back(std::move(item));
    }
    return WriteResult(result);
}

// The purchase id that makes a retried purchase safe: printable, no spaces.
std::optional<std::string> ReadPurchaseId(const ServiceCall& call) {
    // No header at all is allowed and means a purchase without retry protection. A header that is
    // present but empty is an error, so a client that meant to be protected learns that it isn't.
    std::optional<std::string> id = call.Call.FindHeader(PurchaseIdHeader);
    if (!id.has_value()) {
        return std::nullopt;
    }
    // Accepts the bytes 0x21 to 0x7e, which leaves out space, control characters and everything
    // beyond ASCII. all_of is true for an empty string, hence the separate empty check below.
    const bool printable = std::all_of(id->begin(), id->end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (id->empty() || id->size() > MaximumPurchaseIdLength || !printable) {
        throw InvalidParams(std::string(PurchaseIdHeader),
                            "A purchase id has 1 to 64 printable characters without spaces.");
    }
    return id;
}

// Buys one item for virtual currency at the store's price (with a store id)
// or the catalogue's. The charge, the item and the purchase id's record are
// one transaction, so a purchase happens entirely or not at all; a retry
// with the same purchase id gets the first answer and is not charged again.
Json PurchaseItem(ServiceCall& call) {
    const auto request = ReadRequest<PurchaseItemRequest>(call);
    const std::optional<std::string> purchaseId = ReadPurchaseId(call);
    if (request.ItemId.empty()) {
        throw InvalidParams("ItemId", "ItemId is required.");
    }
    if (request.VirtualCurrency.empty()) {
        throw InvalidParams("VirtualCurrency", "VirtualCurrency is required.");
    }
    // An absent store id and an empty one both become "", so they mean the catalogue's price and
    // give the same fingerprint.
    const std::string storeId = request.StoreId.value_or("");
    auto tx = call.Store.Begin();
    const std::string version = ResolveCatalogVersion(tx, request.CatalogVersion);

    // What makes two purchases the same for a retry. It uses the resolved version, so leaving the
    // version out and naming the primary one match. The player is not part of it because the
    // lookup below is already limited to the player's own rows.
    const std::string fingerprint = engine::DumpJson(Json{{"CatalogVersion", version},
                                                          {"ItemId", request.ItemId},
                                                          {"Price", request.Price},
                                                          {"StoreId", storeId},
                                                          {"VirtualCurrency", request.VirtualCurrency}});
    // This comes before the item, price and balance checks on purpose. A player with 100 who
    // bought for 80 has 20 left; a retry that reached the balance check would be refused although
    // the purchase had succeeded.
    if (purchaseId.has_value()) {
        SqliteStatement earlier =
            tx.Prepare("SELECT request, result FROM purchases WHERE player_id = ?1 AND purchase_id = ?2");
        earlier.Bind(1, call.PlayerId).Bind(2, *purchaseId);
        if (earlier.Step()) {
            // Returning the stored answer for a different item or price would tell the client it
            // had bought something it had not.
            if (earlier.Text(0) != fingerprint) {
                throw InvalidParams(std::string(PurchaseIdHeader),
                                    "This purchase id was used for another purchase.");
            }
            return engine::ParseJson(earlier.Text(1));
        }
    }

    // The catalogue row is needed for a store purchase too: it supplies the class and display
    // name, and an item missing from the catalogue can't be sold by a store.
    SqliteStatement item = tx.Prepare(
        "SELECT item_class, display_name, prices FROM catalog_items WHERE catalog_version = ?1 AND item_id = ?2");
    item.Bind(1, version).Bind(2, request.ItemId);
    if (!item.Step()) {
        throw ServiceError(400, PlayFabErrorCode::ItemNotFound, "The catalogue has no item " + request.ItemId + ".");
    }
    const std::string itemClass = item.Text(0);
    const std::string displayName = item.Text(1);
    StringMap<std::uint32_t> prices = ReadPrices(item.Text(2));
    if (!storeId.empty()) {
        RequireStore(tx, version, storeId);
        SqliteStatement offer = tx.Prepare(
            "SELECT prices FROM store_items WHERE catalog_version = ?1 AND store_id = ?2 AND item_id = ?3");
        offer.Bind(1, version).Bind(2, storeId).Bind(3, request.ItemId);
        if (!offer.Step()) {
            throw ServiceError(400, PlayFabErrorCode::ItemNotFound,
                               "The store " + storeId + " does not sell " + request.ItemId + ".");
        }
        // The store's prices replace the catalogue's as a whole and are not merged. If the
        // catalogue has GO 100 and GE 5 but the store only GO 80, paying in GE is refused.
        prices = ReadPrices(offer.Text(0));
    }
    const auto price = prices.find(request.VirtualCurrency);
    if (price == prices.end()) {
        throw InvalidParams("VirtualCurrency", "The item has no price in " + request.VirtualCurrency + ".");
    }
    // The client states the price it expects, so a price that has changed since is refused, not
    // silently charged. Both sides are widened to 64 bits because in 32 bits -1 and 4294967295
    // could compare equal.
    if (static_cast<std::int64_t>(request.Price) != static_cast<std::int64_t>(price->second)) {
        throw InvalidParams("Price", "The price of the item is " + std::to_string(price->second) + ", not " +
                                         std::to_string(request.Price) + ".");
    }
    // No value means the currency is unknown, which is a different error from a known currency
    // with too little in it.
    const std::optional<std::int64_t> balance = FindBalance(tx, call.PlayerId, request.VirtualCurrency);
    if (!balance.has_value()) {
        throw InvalidParams("VirtualCurrency", "No currency has the code " + request.VirtualCurrency + ".");
    }
    // A balance equal to the price is enough: 120 against 120 leaves 0. This check is what keeps
    // the subtraction below from going negative.
    if (*balance < static_cast<std::int64_t>(price->second)) {
        throw ServiceError(400, PlayFabErrorCode::InsufficientFunds,
                           "The balance of " + request.VirtualCurrency + " is below the price.");
    }
    SetBalance(tx, call.PlayerId, request.VirtualCurrency, *balance - static_cast<std::int64_t>(price->second));

    // One record feeds both the inventory row and the reply, so the client sees the same instance
    // id, time and price that are stored.
    ItemInstance granted;
    granted.ItemInstanceId = RandomHex(ItemInstanceIdBytes);
    granted.ItemId = request.ItemId;
    granted.ItemClass = itemClass;
    granted.CatalogVersion = version;
    granted.DisplayName = displayName;
    granted.PurchaseDate = call.Now;
    granted.UnitCurrency = request.VirtualCurrency;
    granted.UnitPrice = price->second;
    SqliteStatement insert = tx.Prepare(
        "INSERT INTO inventory(item_instance_id, player_id, item_id, item_class, catalog_version, display_name, "
        "purchase_date, unit_currency, unit_price) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // The unit price is cast because an unsigned 32-bit value would match several Bind overloads
    // equally well and not compile.
    insert.Bind(1, granted.ItemInstanceId)
        .Bind(2, call.PlayerId)
        .Bind(3, granted.ItemId)
        .Bind(4, granted.ItemClass)
        .Bind(5, granted.CatalogVersion)
        .Bind(6, granted.DisplayName)
        .Bind(7, ToStored(call.Now))
        .Bind(8, granted.UnitCurrency)
        .Bind(9, static_cast<std::int64_t>(granted.UnitPrice));
    insert.Run();

    PurchaseItemResult result;
    // The record is moved from here, so the insert above has to bind its fields first.
    result.Items.push_back(std::move(granted));
    Json data = WriteResult(result);
    // Stores the complete reply, including the new instance id, so that a retry gets back the very
    // item first granted.
    if (purchaseId.has_value()) {
        SqliteStatement record = tx.Prepare(
            "INSERT INTO purchases(player_id, purchase_id, request, result, created_at) VALUES(?1, ?2, ?3, ?4, ?5)");
        record.Bind(1, call.PlayerId).Bind(2, *purchaseId).Bind(3, fingerprint).Bind(4, engine::DumpJson(data)).Bind(
            5, ToStored(call.Now));
        record.Run();
    }
    // Any exception above leaves before this line, so the charge and the item are not kept without
    // each other. The reply is already built, and nothing needs a statement after the commit.
    tx.Commit();
    return data;
}

}  // namespace

// The handlers have internal linkage, so this table is how the rest of the service reaches them.
// Each key is the operation's name.
void AddStoreOperations(OperationTable& table) {
    table["GetUserInventory"] = {true, GetUserInventory};
    table["GetCatalogItems"] = {true, GetCatalogItems};
    table["GetStoreItems"] = {true, GetStoreItems};
    table["PurchaseItem"] = {true, PurchaseItem};
}

}  // namespace backend
