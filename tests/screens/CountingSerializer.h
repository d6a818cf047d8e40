#pragma once

#include "core/records/Serializable.h"
#include "core/records/Serializer.h"

namespace kiln::test {

// Counts the saves of a record; a load finds nothing unless told otherwise.
class CountingSerializer final : public Serializer {
public:
    explicit CountingSerializer(bool loads = false) : mLoads(loads) {}
    bool Serialize(Serializable&) override {
        ++Saves;
        return true;
    }
    bool Deserialize(Serializable&) override { return mLoads; }
    int Saves = 0;

private:
    bool mLoads;
};

}  // namespace kiln::test
