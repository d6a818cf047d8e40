/*
 * Turns string ids into display text for the chosen language and tells subscribers when the
 * language or the preferred units change. SetLanguage settles on a supported code and hands it to
 * LoadLanguage, which reads that code's record, sets up the culture and only then notifies.
 * Lookups read the table left by the last load plus whatever AddLocalisationStrings merged in
 * since. Rules then swap their tokens in the found text, and the unit rules ask this object which
 * units are in force.
 */
#include "data/LocalisationData.h"

#include "core/log/Logger.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/util/TypeName.h"

#include <algorithm>
#include <stdexcept>

namespace kiln {

// The chosen language, culture, subscribers and units are not listed here: they are runtime state,
// not part of the record.
KILN_FIELD_TABLE(LocalisationData, Serializable, KILN_FIELD(LocalisationStrings),
                 KILN_SAVED_FIELD(_useRegionDefaultUnits), KILN_SAVED_FIELD(_languages))

namespace {

void ReplaceAll(std::string& text, const std::string& token, const std::string& replacement) {
    // An empty token matches at every position, so the loop below would never end.
    if (token.empty()) {
        return;
    }
    // The search resumes after the inserted text, so a replacement that contains its own token is
    // not expanded again.
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + replacement.size())) {
        text.replace(at, token.size(), replacement);
    }
}

}  // namespace

LocalisationData::LocalisationData() = default;

// The rules are fixed per instance; a clone gets its own, and no subscribers.
LocalisationData::LocalisationData(const LocalisationData& other)
    : Serializable(other),
      LocalisationStrings(other.LocalisationStrings),
      _useRegionDefaultUnits(other._useRegionDefaultUnits),
      _languages(other._languages),
      mDefaultUnitSystem(other.mDefaultUnitSystem),
      mCurrentCulture(other.mCurrentCulture),
      mPreferredUnits(other.mPreferredUnits),
      mLanguage(other.mLanguage) {}

std::string LocalisationData::GetLocalisedText(std::string_view stringId, bool warnMissingStringIds) const {
    return GetLocalisedText(stringId, warnMissingStringIds, {});
}

std::string LocalisationData::GetLocalisedText(std::string_view stringId, bool warnMissingStringIds,
                                               const RuleList& localisationRules) const {
    const std::string id(stringId);
    if (id.empty()) {
        Logger::LogError("Invalid StringId " + id + " passed to GetLocalisedText.");
        return {};
    }
    const auto found = LocalisationStrings.find(id);
    if (found == LocalisationStrings.end()) {
        if (!warnMissingStringIds) {
            return {};
        }
        Logger::LogWarning("Missing or empty localisation string for " + id);
        return std::string(MissingStringPrefix) + id + std::string(MissingStringPostfix);
    }
    std::string text = found->second;
    for (const ILocalisationRule* rule : localisationRules) {
        // The token is looked for first so that Select runs only when needed. Rules work on the
        // text left by earlier ones, so a replacement may bring in a token for a later rule. With
        // imperial units, "5 {km_mi}" becomes "5 mi" under KilometersLocalisationRule.
        if (rule != nullptr && text.find(rule->Token()) != std::string::npos) {
            ReplaceAll(text, rule->Token(), rule->Select(*this));
        }
    }
    return text;
}

void LocalisationData::AddLocalisationStrings(const engine::OrderedMap<std::string, std::string>& stringsToMerge) {
    for (const auto& [id, text] : stringsToMerge) {
        LocalisationStrings.insert_or_assign(id, text);
    }
}

void LocalisationData::SetLanguage(const std::string& languageCultureCode) {
    if (std::find(_languages.begin(), _languages.end(), languageCultureCode) != _languages.end()) {
        LoadLanguage(languageCultureCode);
        return;
    }
    // Without a hyphen, find gives npos and the whole code is kept. "en-GB" gives "en", which then
    // picks the first entry of _languages that starts with "en", so the order of that list decides
    // between regions.
    const std::string part = languageCultureCode.substr(0, languageCultureCode.find('-'));
    if (!part.empty()) {
        Logger::Log("Unsupported language (" + languageCultureCode + "), attempting to find default language " +
                    part + ".");
        for (const std::string& code : _languages) {
            if (code.starts_with(part)) {
                Logger::Log("Falling back to default language for: " + part + " (" + code + ")");
                LoadLanguage(code);
                break;
            }
        }
    } else {
        Logger::Log("No supported language for: " + languageCultureCode);
    }
    // Reached with no match as well. A language that is already loaded stays in force; the first
    // supported one is taken only when there is none yet.
    if (mLanguage.empty() && !_languages.empty()) {
        Logger::Log("Falling back to default language: " + _languages.front());
        LoadLanguage(_languages.front());
    }
}

void LocalisationData::LoadLanguage(const std::string& code) {
    if (code == mLanguage) {
        return;
    }
    // Set before the subscribers are told, as are the table and culture, so that a subscriber
    // asking for texts or Language() in its callback gets the new state.
    mLanguage = code;
    Deserialize(code);
    SetupCulture(code);
    // A copy, so that a subscriber may unsubscribe while being told.
    const std::vector<ILocalisationSubscriber*> subscribers = mSubscribers;
    for (ILocalisationSubscriber* subscriber : subscribers) {
        subscriber->OnLanguageChanged(*this);
    }
}

void LocalisationData::SetupCulture(const std::string& code) {
    try {
        const engine::CultureInfo& culture = engine::CultureInfo::GetCultureInfo(code);
        // Thrown to the handler below, so a culture without a region takes the same path as an
        // unknown code.
        if (culture.RegionName.empty()) {
            throw std::invalid_argument("The culture '" + code + "' names no region.");
        }
        mCurrentCulture = &culture;
        if (_useRegionDefaultUnits) {
            mDefaultUnitSystem = culture.IsMetric ? UnitSystem::Metric : UnitSystem::Imperial;
        }
    } catch (const std::invalid_argument& exception) {
        Logger::LogException(exception);
        // Only the culture and the default units come from the fallback; mLanguage and the loaded
        // texts stay those of the requested code.
        SetupCulture("en-AU");
    }
}

std::string LocalisationData::Language() const {
    // Reports the default without loading it, so the table and culture are unchanged by this call.
    if (mLanguage.empty() && !_languages.empty()) {
        Logger::Log("No language set, using default: " + _languages.front());
        return _languages.front();
    }
    return mLanguage;
}

void LocalisationData::OnUnitSystemChanged(UnitSystem unitSystem) {
    // Compares with the stored preference, not with Units(), so an unset preference counts as a
    // change even if the default is the same system.
    if (mPreferredUnits == unitSystem) {
        return;
    }
    mPreferredUnits = unitSystem;
    const std::vector<ILocalisationSubscriber*> subscribers = mSubscribers;
    for (ILocalisationSubscriber* subscriber : subscribers) {
        subscriber->OnUnitSystemChanged(*this);
    }
}

void LocalisationData::Subscribe(ILocalisationSubscriber& subscriber) {
    // Subscribers are held as plain pointers and not owned, so each must unsubscribe before it is
    // destroyed. Refusing duplicates keeps a subscriber from being told twice.
    if (std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.push_back(&subscriber);
}

void LocalisationData::Unsubscribe(ILocalisationSubscriber& subscriber) {
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.erase(found);
}

void LocalisationData::LocaliseTransformHeirarchy(engine::Transform& targetTransform, bool force) {
    for (ILocalisationComponent* component :
         targetTransform.GetComponentsInChildren<ILocalisationComponent>(/*includeInactive=*/true)) {
        if (force || !component->IsLocalised()) {
            component->Localise(*this);
        }
    }
}

bool StringUtils::ContainsControlChars(std::string_view str) {
    for (std::size_t i = 0; i < str.size(); ++i) {
        const auto byte = static_cast<unsigned char>(str[i]);
        // Tab and line breaks count as control characters here too. The cast matters: where char
        // is signed, UTF-8 bytes from 0x80 up would be negative and pass as below 0x20.
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < str.size()) {
            const auto next = static_cast<unsigned char>(str[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace kiln
