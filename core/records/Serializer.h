#pragma once

namespace kiln {

class Serializable;

// Writes and reads a saved record whole. Serializers keep no state between
// calls, so one instance serves every record that uses it. Neither call lets
// a failure escape: it is logged and the call gives false.
class Serializer {
public:
    virtual ~Serializer() = default;

    virtual bool Serialize(Serializable& serializable) = 0;
    // True also when there was nothing to read; the record then keeps its values.
    virtual bool Deserialize(Serializable& serializable) = 0;

protected:
    Serializer() = default;
    Serializer(const Serializer&) = default;
    Serializer& operator=(const Serializer&) = default;
};

}  // namespace kiln
