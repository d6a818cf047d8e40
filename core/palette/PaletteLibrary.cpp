/*
 * Looks up colours by palette id and swatch, and paints UI graphics with them. The first lookup
 * builds the library's map if Initialize has not run yet; after that, lookups read the map and not
 * the configured list. PaletteColorField turns its stored reference into a colour through the
 * library and remembers a success. PaletteColor does this once, in Awake, and gives the result to
 * the Graphic on the same object.
 */
#include "core/palette/PaletteLibrary.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace kiln {

// The tables list the configured fields only; the palette map and the cached colour are left out
// and get filled at run time.
KILN_FIELD_TABLE(PaletteLibrary::Swatch, engine::Reflected, KILN_SAVED_FIELD(_index), KILN_SAVED_FIELD(_name),
                 KILN_SAVED_FIELD(_color))
KILN_FIELD_TABLE(PaletteLibrary::Palette, engine::Reflected, KILN_SAVED_FIELD(_id), KILN_SAVED_FIELD(_swatches))
KILN_FIELD_TABLE(PaletteLibrary, engine::DataAsset, KILN_SAVED_FIELD(_palettes))
KILN_FIELD_TABLE(PaletteColorField, engine::Reflected, KILN_SAVED_FIELD(_paletteLibrary), KILN_SAVED_FIELD(_paletteId),
                 KILN_SAVED_FIELD(_swatchIndex))
KILN_FIELD_TABLE(PaletteColor, engine::Reflected, KILN_SAVED_FIELD(_paletteColor))

void PaletteLibrary::Initialize() {
    // Clearing allows a rebuild after _palettes has changed, but it ends the life of swatches
    // handed out by TryGetSwatch.
    mPaletteMap.clear();
    for (const Palette& palette : _palettes) {
        // An empty palette does not take up its id, so a later one with the same id and some
        // swatches is still accepted.
        if (palette._swatches.empty()) {
            Logger::LogWarning("Ignoring Palette " + palette._id + " with no swatches.");
        } else if (mPaletteMap.contains(palette._id)) {
            Logger::LogWarning("Palette " + palette._id + " key already exists in Library.");
        } else {
            mPaletteMap.emplace(palette._id, palette);
        }
    }
    mInitialized = true;
}

const PaletteLibrary::Palette* PaletteLibrary::FindPalette(std::string_view paletteId) {
    if (!mInitialized) {
        Initialize();
    }
    if (paletteId.empty()) {
        return nullptr;
    }
    auto it = mPaletteMap.find(paletteId);
    return it == mPaletteMap.end() ? nullptr : &it->second;
}

bool PaletteLibrary::TryGetColor(std::string_view paletteId, int swatchIndex, engine::Color& color) {
    color = engine::Color::White();
    const Palette* palette = FindPalette(paletteId);
    // In a palette of three swatches numbered 0, 1 and 5, index 5 stops here because 5 >= 3.
    if (palette == nullptr || swatchIndex >= static_cast<int>(palette->_swatches.size())) {
        return false;
    }
    for (const Swatch& swatch : palette->_swatches) {
        if (swatch._index == swatchIndex) {
            color = swatch._color;
            return true;
        }
    }
    return false;
}

bool PaletteLibrary::TryGetColor(std::string_view paletteId, std::string_view swatchName, engine::Color& color) {
    color = engine::Color::White();
    const Palette* palette = FindPalette(paletteId);
    if (palette == nullptr) {
        return false;
    }
    for (const Swatch& swatch : palette->_swatches) {
        if (swatch._name == swatchName) {
            color = swatch._color;
            return true;
        }
    }
    return false;
}

// The result points into the library's map, so it must not be kept beyond the next Initialize or
// the library itself. If two swatches share an index, the first in the list is returned.
bool PaletteLibrary::TryGetSwatch(std::string_view paletteId, int swatchIndex, const Swatch*& result) {
    result = nullptr;
    const Palette* palette = FindPalette(paletteId);
    if (palette == nullptr) {
        return false;
    }
    for (const Swatch& swatch : palette->_swatches) {
        if (swatch._index == swatchIndex) {
            result = &swatch;
            return true;
        }
    }
    return false;
}

engine::Color PaletteColorField::ToColor() {
    if (mHasCachedColor) {
        return mCachedColor;
    }
    engine::Color color;
    // A null library skips the lookup and leaves color unset, which is why the failure path below
    // returns its own white.
    if (PaletteLibrary* library = _paletteLibrary.Get(); library != nullptr &&
                                                          library->TryGetColor(_paletteId, _swatchIndex, color)) {
        mCachedColor = color;
        // From here on, changes to the library, palette id or swatch index no longer alter the
        // colour this field gives.
        mHasCachedColor = true;
        return color;
    }
    mHasCachedColor = false;
    mCachedColor = engine::Color::White();
    return mCachedColor;
}

void PaletteColor::Awake() {
    // A failed lookup still paints the graphic, in white; the warning below is only for an object
    // that has no Graphic.
    if (auto* graphic = gameObject()->GetComponent<engine::Graphic>(); graphic != nullptr) {
        graphic->SetColor(_paletteColor.ToColor());
    } else {
        Logger::LogWarning("PaletteColor requires a Graphic to work; \nat " +
                                      framework::ComponentUtils::GetPath(transform()));
    }
}

void PaletteColor::RegisterTypes() {
    // The component's name stands for both registrations, so a repeated call adds neither again.
    if (engine::ComponentRegistry::IsRegistered("PaletteColor")) {
        return;
    }
    engine::ComponentRegistry::Register<PaletteColor>("PaletteColor");
    engine::TypeRegistry::Register<PaletteLibrary>();
}

}  // namespace kiln
