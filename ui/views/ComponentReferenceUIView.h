#pragma once

#include <string>

#include "core/resources/ComponentReference.h"

namespace kiln {

class UIView;

// A reference by address to a view template. Its UniqueId is the loaded
// template's, or else the address of the asset's first location, so both
// ways give the same key for templates whose unique id is their address.
class ComponentReferenceUIView : public ComponentReference<UIView> {
    KILN_REFLECT(ComponentReferenceUIView)

public:
    using ComponentReference<UIView>::ComponentReference;

    // Cached once found; an empty result is looked up again next time.
    const std::string& UniqueId();

private:
    std::string mUniqueId;
};

}  // namespace kiln
