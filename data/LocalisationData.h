#pragma once

#include "core/records/Serializable.h"
#include "data/Enumerations.h"
#include "engine/containers/OrderedMap.h"
#include "data/TimeFormatStyle.h"
#include "engine/text/CultureInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Transform;
}

namespace kiln {

class LocalisationData;

class ILocalisationSubscriber {
public:
    virtual ~ILocalisationSubscriber() = default;
    virtual void OnLanguageChanged(LocalisationData& localisationData) = 0;
    virtual void OnUnitSystemChanged(LocalisationData& localisationData) = 0;
};

// Implemented by components that show localised text.
class ILocalisationComponent {
public:
    virtual ~ILocalisationComponent() = default;
    virtual bool IsLocalised() const = 0;
    virtual void Localise(LocalisationData& localisationData) = 0;
};

// The texts of the current language, its culture and the unit system in
// force. Each language is a saved record named by its culture code, whose
// LocalisationStrings replace the table when the language is chosen.
class LocalisationData : public Serializable {
    KILN_REFLECT(LocalisationData)

public:
    class ILocalisationRule {
    public:
        virtual ~ILocalisationRule() = default;
        virtual const std::string& Token() const = 0;
        virtual std::string Select(const LocalisationData& localisationData) const = 0;
    };

    class UnitSystemRule final : public ILocalisationRule {
    public:
        UnitSystemRule(std::string token, std::string metric, std::string imperial)
            : mToken(std::move(token)), mMetric(std::move(metric)), mImperial(std::move(imperial)) {}
        const std::string& Token() const override { return mToken; }
        std::string Select(const LocalisationData& localisationData) const override {
            return localisationData.Units() == UnitSystem::Imperial ? mImperial : mMetric;
        }

    private:
        std::string mToken;
        std::string mMetric;
        std::string mImperial;
    };

    class SimpleTokenRule final : public ILocalisationRule {
    public:
        SimpleTokenRule(std::string token, std::string replacement)
            : mToken(std::move(token)), mReplacement(std::move(replacement)) {}
        const std::string& Token() const override { return mToken; }
        std::string Select(const LocalisationData&) const override { return mReplacement; }

    private:
        std::string mToken;
        std::string mReplacement;
    };

    using RuleList = std::vector<const ILocalisationRule*>;

    static constexpr std::string_view MissingStringPrefix = "#[XXX_";
    static constexpr std::string_view MissingStringPostfix = "_XXX]#";

    const UnitSystemRule MetersLocalisationRule{"{m_ft}", "m", "ft"};
    const UnitSystemRule KilometersLocalisationRule{"{km_mi}", "km", "mi"};
    const UnitSystemRule SpeedLocalisationRule{"{kmh_mih}", "km/h", "mph"};

    // The current language's table (saved field of each language's record).
    engine::OrderedMap<std::string, std::string> LocalisationStrings;

    LocalisationData();
    LocalisationData(const LocalisationData& other);

    // The text of `stringId` with each rule's token replaced, in rule order. A
    // missing id gives the marker "#[XXX_<id>_XXX]#" (with a warning) when
    // `warnMissingStringIds`, else an empty text.
    std::string GetLocalisedText(std::string_view stringId, bool warnMissingStringIds) const;
    std::string GetLocalisedText(std::string_view stringId, bool warnMissingStringIds,
                                 const RuleList& localisationRules) const;
    // Adds or overwrites texts by id.
    void AddLocalisationStrings(const engine::OrderedMap<std::string, std::string>& stringsToMerge);

    void SetLanguage(const std::string& languageCultureCode);
    std::string Language() const;
    const std::vector<std::string>& Languages() const { return _languages; }

    UnitSystem Units() const { return mPreferredUnits.value_or(mDefaultUnitSystem); }
    void SetUnits(UnitSystem unitSystem) { OnUnitSystemChanged(unitSystem); }
    void OnUnitSystemChanged(UnitSystem unitSystem);
    UnitSystem DefaultUnitSystem() const { return mDefaultUnitSystem; }

    const engine::CultureInfo& CurrentCulture() const { return *mCurrentCulture; }
    const engine::NumberFormatInfo& NumberFormat() const { return mCurrentCulture->NumberFormat; }
    const engine::DateTimeFormatInfo& DateTimeFormat() const { return mCurrentCulture->DateTimeFormat; }
    // The time-unit words the time texts use (English until a language sets its own).
    TimeFormatStyle TimeFormat;

    void Subscribe(ILocalisationSubscriber& subscriber);
    void Unsubscribe(ILocalisationSubscriber& subscriber);

    // Localises every localisable component under the node, inactive ones
    // included: all when `force`, else those not localised yet.
    void LocaliseTransformHeirarchy(engine::Transform& targetTransform, bool force);

private:
    void LoadLanguage(const std::string& code);
    void SetupCulture(const std::string& code);

    bool _useRegionDefaultUnits = false;
    std::vector<std::string> _languages;

    UnitSystem mDefaultUnitSystem = UnitSystem::Metric;
    const engine::CultureInfo* mCurrentCulture = &engine::CultureInfo::InvariantCulture();
    std::vector<ILocalisationSubscriber*> mSubscribers;
    std::optional<UnitSystem> mPreferredUnits = UnitSystem::Metric;
    std::string mLanguage;
};

namespace StringUtils {
// True when the text holds a control character (Unicode category Cc).
bool ContainsControlChars(std::string_view str);
}  // namespace StringUtils

}  // namespace kiln
