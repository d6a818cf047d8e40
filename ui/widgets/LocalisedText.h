#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/LocalisationData.h"
#include "engine/ui/Text.h"

namespace kiln {

// The text behind nearly every visible label: the string of its id in the
// current language, with up to eight numbers written into its placeholders
// by its own number writer, into a reused character buffer (so a number that
// changes every frame costs no allocation). Texts never localised, and ids
// without a string, show markers that stand out on screen.
class LocalisedText : public engine::Text, public ILocalisationComponent, public engine::Reflected {
    KILN_REFLECT(LocalisedText)

public:
    enum class LocalisationRules { None = 0, Distance = 1, Speed = 2 };

    static constexpr int MaxParameters = 8;
    static constexpr std::string_view UnlocalisedStringPrefix = "<[XXX_";
    static constexpr std::string_view UnlocalisedStringPostfix = "_XXX]>";
    static constexpr std::string_view MissingString = "________";
    static constexpr std::string_view MissingStringPrefix = "#[XXX_";
    static constexpr std::string_view MissingStringPostfix = "_XXX]#";
    static constexpr int CharArrayLength = 256;
    static constexpr int CharArrayExpansionLength = 64;

    LocalisedText() = default;
    // A copy has its own parameters: the array an original holds by reference is not shared.
    LocalisedText(const LocalisedText& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LocalisedText>(*this); }

    bool ScriptedText = false;
    LocalisationRules _rules = LocalisationRules::None;

    const std::string& StringId() const { return _stringId; }
    // Does not re-render: the next localisation looks the id up.
    void SetStringId(std::string stringId);

    bool IsLocalised() const override { return mIsLocalised; }
    void SetIsLocalised(bool localised) { mIsLocalised = localised; }
    void Localise(LocalisationData& localisationData) override;

    // An already localised string (a player name); rendered with the current parameters.
    void SetLocalisedText(std::string localisedString);
    // Renders the stored string again with the current parameters.
    void SetLocalisedText();
    const std::string& LocalisedString() const { return mLocalisedText; }

    void SetParameter(float parameter, int index);
    // The array is held, not copied: the caller may keep writing into it.
    void SetParameters(std::shared_ptr<std::vector<float>> parameters);
    const std::shared_ptr<std::vector<float>>& Parameters() const { return mParameters; }

    using engine::Text::SetText;
    // Formats the source with eight values into the buffer and shows it.
    void SetText(std::string_view sourceText, float arg0, float arg1 = 0.0f, float arg2 = 0.0f, float arg3 = 0.0f,
                 float arg4 = 0.0f, float arg5 = 0.0f, float arg6 = 0.0f, float arg7 = 0.0f);

    // The number writer, writing at writeIndex and moving it on.
    void SetChar(int index, char c);
    void AddFloatToInternalTextBackingArray(float value, int padding, int precision, int& writeIndex);
    void AddIntegerToInternalTextBackingArray(double number, int padding, int& writeIndex);

    std::string _stringId;

protected:
    void Awake() override;

private:
    void ShowMarker(std::string_view prefix, std::string_view body, std::string_view postfix);
    void WriteText(std::string_view text, int& writeIndex);
    std::string Path() const;

    std::shared_ptr<std::vector<float>> mParameters;
    bool mIsLocalised = false;
    LocalisationData::RuleList mLocalisationRules;
    const LocalisationData* mRulesSource = nullptr;  // the rules are that object's members
    bool mHasRules = false;
    std::string mLocalisedText;
    std::string mDecimalSeperator = ".";
    std::string mThousandsSeperator = " ";
    std::vector<char> mInputCharArray;
};

KILN_ENUM(LocalisedText::LocalisationRules, None, Distance, Speed)

}  // namespace kiln
