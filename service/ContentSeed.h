#pragma once

// The title's authored data (content/backend/), loaded into the store at
// start-up. Each file is optional; an empty folder gives an empty title.
//   TitleData.json   {"key": value, ...}: a string is kept as it stands,
//                    any other JSON value as its compact JSON text
//   Catalog.json     {"CatalogVersion": "...", "Items": [{"ItemId", "ItemClass",
//                    "DisplayName", "VirtualCurrencyPrices": {"EC": 100},
//                    "CustomData": text or JSON}]}
//   Stores.json      [{"StoreId": "...", "Items": [{"ItemId", "VirtualCurrencyPrices",
//                    "CustomData": JSON}]}]
//   Currencies.json  {"EC": {"InitialDeposit": 0}, ...}
// Other .json files are refused, so a misnamed file is noticed. A title
// whose "DailyRaceRotation" (or stored "DailyRaceSchedule") cannot make the
// served schedule is refused too.

#include "service/ServiceStore.h"

#include <filesystem>

namespace backend {

// Replaces the title data, catalogue, stores and currencies with the
// folder's, in one transaction: a bad file (named in the std::runtime_error
// with what is wrong) changes nothing.
void SeedFromContent(ServiceStore& store, const std::filesystem::path& folder);

}  // namespace backend
