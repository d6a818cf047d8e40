/*
 * Replaces the title's stored content with the JSON files of one folder. SeedFromContent checks
 * the file names, opens one transaction, empties the tables, and then runs one seeding function
 * per file. Each function reads its JSON, checks it and inserts rows numbered from 0 in the order
 * it visits them. The catalogue has to be seeded before the stores, because it supplies the
 * version and the item ids that store rows are written with and checked against. Errors travel up
 * as exceptions past the final commit.
 */
#include "service/ContentSeed.h"

#include "service/ServedTitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/storage/Files.h"

#include <set>
#include <stdexcept>

namespace backend {

namespace {

using engine::Json;

struct SeedCatalogItem : engine::Reflected {
    KILN_REFLECT(SeedCatalogItem)
    Json CustomData;
    std::string DisplayName;
    std::string ItemClass;
    std::string ItemId;
    // Optional, so an item may leave its prices out; PricesText then stores an empty price map.
    std::optional<StringMap<std::uint32_t>> VirtualCurrencyPrices;
};

struct SeedCatalog : engine::Reflected {
    KILN_REFLECT(SeedCatalog)
    std::string CatalogVersion;
    std::vector<SeedCatalogItem> Items;
};

struct SeedStoreItem : engine::Reflected {
    KILN_REFLECT(SeedStoreItem)
    Json CustomData;
    std::string ItemId;
    // The store's own prices for the item. They are stored as given here, and nothing is filled in
    // from the catalogue's prices.
    std::optional<StringMap<std::uint32_t>> VirtualCurrencyPrices;
};

struct SeedStore : engine::Reflected {
    KILN_REFLECT(SeedStore)
    std::vector<SeedStoreItem> Items;
    std::string StoreId;
};

// The deposit is signed, so SeedCurrencies has to refuse a negative one itself. The currency's
// code is not a field, because it is the key of the surrounding JSON object.
struct SeedCurrency : engine::Reflected {
    KILN_REFLECT(SeedCurrency)
    std::int32_t InitialDeposit = 0;
};

}  // namespace

KILN_FIELD_TABLE(SeedCatalogItem, engine::Reflected,
    KILN_FIELD(CustomData),
    KILN_FIELD(DisplayName),
    KILN_FIELD(ItemClass),
    KILN_FIELD(ItemId),
    KILN_FIELD(VirtualCurrencyPrices))
KILN_FIELD_TABLE(SeedCatalog, engine::Reflected,
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(Items))
KILN_FIELD_TABLE(SeedStoreItem, engine::Reflected,
    KILN_FIELD(CustomData),
    KILN_FIELD(ItemId),
    KILN_FIELD(VirtualCurrencyPrices))
KILN_FIELD_TABLE(SeedStore, engine::Reflected,
    KILN_FIELD(Items),
    KILN_FIELD(StoreId))
KILN_FIELD_TABLE(SeedCurrency, engine::Reflected,
    KILN_FIELD(InitialDeposit))

namespace {

// Names are compared exactly. A new kind of seed file needs its name here and a seed call in
// SeedFromContent; without the name, the whole folder is refused.
constexpr const char* KnownFiles[] = {"TitleData.json", "Catalog.json", "Stores.json", "Currencies.json"};

// The parsed file, or none when it is not there.
std::optional<Json> ReadSeedFile(const std::filesystem::path& folder, const char* name) {
    const std::filesystem::path file = folder / name;
    // A missing file is no error: its seeding function is skipped, and its tables stay as empty as
    // the deletes left them.
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    return engine::ParseJson(engine::ReadFileText(file));
}

// Missing prices and an empty price map give the same text, an empty JSON object, so readers of
// the column always find an object to parse.
std::string PricesText(const std::optional<StringMap<std::uint32_t>>& prices) {
    return engine::DumpJson(engine::ClientJsonPlugin::ToJson(prices.value_or(StringMap<std::uint32_t>())));
}

// What a text field of the seed holds: a string as it stands, other JSON
// as its text, nothing as empty.
std::string AsText(const Json& value) {
    // Without this case a null would be stored as the four letters null.
    if (value.is_null()) {
        return {};
    }
    // The string on is stored as those two letters, without the quotes that DumpJson would add;
    // the number 5 becomes the text 5.
    return value.is_string() ? value.get<std::string>() : engine::DumpJson(value);
}

void SeedTitleData(ServiceStore::Transaction& tx, const Json& data) {
    if (!data.is_object()) {
        throw engine::JsonError("the file must hold one JSON object");
    }
    int position = 0;
    for (const auto& [key, value] : data.items()) {
        SqliteStatement statement = tx.Prepare("INSERT INTO title_data(key, value, position) VALUES(?1, ?2, ?3)");
        statement.Bind(1, key).Bind(2, AsText(value)).Bind(3, position++);
        statement.Run();
    }
}

// Returns the ids it inserted and hands the catalogue's version back through the reference, both
// for SeedStores to use.
std::set<std::string> SeedCatalogItems(ServiceStore::Transaction& tx, const Json& data, std::string& version) {
    const auto catalog = engine::ClientJsonPlugin::FromJson<SeedCatalog>(data);
    version = catalog.CatalogVersion;
    std::set<std::string> ids;
    int position = 0;
    for (const SeedCatalogItem& item : catalog.Items) {
        // The insert both records the id and reports whether it was new. The position only moves
        // on when a row is bound, so it still names the bad item here: if the second item repeats
        // the first one's id, the error says Items[1].
        if (item.ItemId.empty() || !ids.insert(item.ItemId).second) {
            throw engine::JsonError("Items[" + std::to_string(position) + "].ItemId is empty or repeated");
        }
        SqliteStatement statement = tx.Prepare(
            "INSERT INTO catalog_items(catalog_version, item_id, item_class, display_name, custom_data, prices, "
            "position) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        statement.Bind(1, version)
            .Bind(2, item.ItemId)
            .Bind(3, item.ItemClass)
            .Bind(4, item.DisplayName)
            .Bind(5, AsText(item.CustomData))
            .Bind(6, PricesText(item.VirtualCurrencyPrices))
            .Bind(7, position++);
        statement.Run();
    }
    // Written even when the catalogue has no items. With no Catalog.json there is no such row,
    // since SeedFromContent has already deleted the old one.
    SqliteStatement setting = tx.Prepare("INSERT INTO service_settings(key, value) VALUES('CatalogVersion', ?1)");
    setting.Bind(1, version);
    setting.Run();
    return ids;
}

void SeedStores(ServiceStore::Transaction& tx, const Json& data, const std::string& version,
                const std::set<std::string>& catalogIds) {
    const auto stores = engine::ClientJsonPlugin::FromJson<std::vector<SeedStore>>(data);
    std::set<std::string> storeIds;
    for (std::size_t s = 0; s < stores.size(); ++s) {
        const SeedStore& store = stores[s];
        // The start of each error's path, so a bad third item in the first store is reported as
        // [0].Items[2].
        const std::string where = "[" + std::to_string(s) + "]";
        if (store.StoreId.empty() || !storeIds.insert(store.StoreId).second) {
            throw engine::JsonError(where + ".StoreId is empty or repeated");
        }
        SqliteStatement insert =
            tx.Prepare("INSERT INTO stores(catalog_version, store_id, position) VALUES(?1, ?2, ?3)");
        insert.Bind(1, version).Bind(2, store.StoreId).Bind(3, static_cast<std::int64_t>(s));
        insert.Run();
        // Starts afresh for each store: an item may be sold in several stores, but only once in
        // each.
        std::set<std::string> itemIds;
        for (std::size_t i = 0; i < store.Items.size(); ++i) {
            const SeedStoreItem& item = store.Items[i];
            // An empty id needs no check of its own, because SeedCatalogItems never lets one into
            // the catalogue's ids.
            if (catalogIds.count(item.ItemId) == 0 || !itemIds.insert(item.ItemId).second) {
                throw engine::JsonError(where + ".Items[" + std::to_string(i) +
                                        "].ItemId is not in the catalogue or repeated");
            }
            SqliteStatement statement = tx.Prepare(
                "INSERT INTO store_items(catalog_version, store_id, item_id, prices, custom_data, position) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            // Unlike the catalogue's custom data, a store item's is kept as JSON text, so a string
            // keeps its quotes. Code that reads both columns must treat them differently.
            statement.Bind(1, version)
                .Bind(2, store.StoreId)
                .Bind(3, item.ItemId)
                .Bind(4, PricesText(item.VirtualCurrencyPrices))
                .Bind(5, engine::DumpJson(item.CustomData))
                .Bind(6, static_cast<std::int64_t>(i));
            statement.Run();
        }
    }
}

void SeedCurrencies(ServiceStore::Transaction& tx, const Json& data) {
    const auto currencies = engine::ClientJsonPlugin::FromJson<StringMap<SeedCurrency>>(data);
    int position = 0;
    for (const auto& [code, currency] : currencies) {
        // A deposit of 0 is valid. The message quotes the code, so an empty one shows up as a pair
        // of quotes with nothing between them.
        if (code.empty() || currency.InitialDeposit < 0) {
            throw engine::JsonError("currency \"" + code + "\" needs a code and an InitialDeposit of 0 or more");
        }
        SqliteStatement statement =
            tx.Prepare("INSERT INTO currencies(code, initial_deposit, position) VALUES(?1, ?2, ?3)");
        statement.Bind(1, code).Bind(2, currency.InitialDeposit).Bind(3, position++);
        statement.Run();
    }
}

}  // namespace

void SeedFromContent(ServiceStore& store, const std::filesystem::path& folder) {
    // Also refuses a path that names a plain file rather than a folder.
    if (!std::filesystem::is_directory(folder)) {
        throw std::runtime_error("the content folder " + folder.string() + " does not exist");
    }
    // This check comes before the transaction opens, so a misnamed file stops the seeding before
    // anything is deleted. Files with other extensions are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json") {
            continue;
        }
        if (std::find(std::begin(KnownFiles), std::end(KnownFiles), name) == std::end(KnownFiles)) {
            throw std::runtime_error((folder / name).string() +
                                     ": not a seed file (TitleData, Catalog, Stores or Currencies .json)");
        }
    }
    // The deletes and inserts share this transaction, so the old content goes only if all the new
    // content is accepted.
    auto tx = store.Begin();
    // Store items go before stores, and stores before catalogue items, so no row is deleted while
    // others still refer to it.
    for (const char* table : {"title_data", "store_items", "stores", "catalog_items", "currencies"}) {
        tx.Prepare(std::string("DELETE FROM ") + table).Run();
    }
    tx.Prepare("DELETE FROM service_settings WHERE key = 'CatalogVersion'").Run();

    // Runs one file's step and puts the file's path in front of any error, whether it comes from
    // reading, parsing, checking or the database. The steps themselves therefore report only the
    // place within the file.
    auto seed = [&](const char* name, auto apply) {
        try {
            if (std::optional<Json> data = ReadSeedFile(folder, name)) {
                apply(*data);
            }
        } catch (const std::exception& error) {
            throw std::runtime_error((folder / name).string() + ": " + error.what());
        }
    };
    // These carry the catalogue's results to the stores step. Without Catalog.json both stay
    // empty, and a store that lists any item is then refused.
    std::string version;
    std::set<std::string> catalogIds;
    seed("TitleData.json", [&](const Json& data) {
        // The rows must be in before the check that follows, which reads them through the same
        // transaction. As it runs inside this step, its error names TitleData.json.
        SeedTitleData(tx, data);
        // The schedule is made when served: a rotation that cannot make one
        // is refused here, not at every read.
        ReadServedTitleData(tx, std::nullopt, engine::DateTime::UtcNow());
    });
    seed("Catalog.json", [&](const Json& data) { catalogIds = SeedCatalogItems(tx, data, version); });
    seed("Stores.json", [&](const Json& data) { SeedStores(tx, data, version, catalogIds); });
    seed("Currencies.json", [&](const Json& data) { SeedCurrencies(tx, data); });
    tx.Commit();
}

}  // namespace backend
