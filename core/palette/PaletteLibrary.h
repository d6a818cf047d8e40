#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/fields/MathRecords.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

// Named palettes of indexed, named colour swatches, so widgets choose colours
// by name instead of holding their own.
class PaletteLibrary : public engine::DataAsset {
    KILN_REFLECT(PaletteLibrary)

public:
    class Swatch : public engine::Reflected {
        KILN_REFLECT(Swatch)

    public:
        int SwatchIndex() const { return _index; }
        const std::string& Name() const { return _name; }
        engine::Color Color() const { return _color; }

        // The index is the swatch's own number, not its position in the list.
        int _index = 0;
        std::string _name;
        engine::Color _color = engine::Color::White();
    };

    class Palette : public engine::Reflected {
        KILN_REFLECT(Palette)

    public:
        const std::string& Id() const { return _id; }
        const std::vector<Swatch>& Swatches() const { return _swatches; }

        std::string _id;
        std::vector<Swatch> _swatches;
    };

    PaletteLibrary() = default;

    // Builds the map of palettes by id; empty palettes and later palettes of
    // an id already taken are left out with a warning.
    void Initialize();
    bool Initialized() const { return mInitialized; }

    // The palettes as configured, duplicates and empty ones included.
    const std::vector<Palette>& Palettes() const { return _palettes; }

    // By the swatch's own index. An index not below the palette's swatch
    // count gives false before the search. The colour is white on failure.
    bool TryGetColor(std::string_view paletteId, int swatchIndex, engine::Color& color);
    bool TryGetColor(std::string_view paletteId, std::string_view swatchName, engine::Color& color);
    // By the swatch's own index, without the count test; null on failure.
    bool TryGetSwatch(std::string_view paletteId, int swatchIndex, const Swatch*& swatch);

    std::vector<Palette> _palettes;

private:
    const Palette* FindPalette(std::string_view paletteId);

    // Copies taken by Initialize, so later edits of _palettes are not seen
    // and cannot leave the map pointing into a moved list.
    std::map<std::string, Palette, std::less<>> mPaletteMap;
    bool mInitialized = false;
};

// A reference to one swatch (library, palette id, swatch index) that widgets
// hold and turn into a colour when they need it. The first colour found is
// cached for the field's life.
class PaletteColorField : public engine::Reflected {
    KILN_REFLECT(PaletteColorField)

public:
    PaletteColorField() = default;
    PaletteColorField(PaletteLibrary* library, std::string paletteId, int swatchIndex)
        : _paletteLibrary(library), _paletteId(std::move(paletteId)), _swatchIndex(swatchIndex) {}

    // White when the lookup fails; a failure is tried again next time.
    engine::Color ToColor();
    // The conversion of a field that may be absent.
    static engine::Color ToColor(PaletteColorField* field) { return field == nullptr ? engine::Color::White() : field->ToColor(); }

    engine::Ref<PaletteLibrary> _paletteLibrary;
    std::string _paletteId;
    int _swatchIndex = 0;

private:
    bool mHasCachedColor = false;
    engine::Color mCachedColor = engine::Color::White();
};

// Paints its object's UI graphic from a palette reference when the object is made.
class PaletteColor : public engine::Component, public engine::Reflected {
    KILN_REFLECT(PaletteColor)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PaletteColor>(*this); }

    PaletteColorField _paletteColor;

    // Component and type registrations, once.
    static void RegisterTypes();

protected:
    void Awake() override;
};

}  // namespace kiln
