#pragma once

#include <type_traits>
#include <typeinfo>

namespace engine {

class FieldTable;

// The base of every class that has a field table (saved records, databases,
// client-library records). It gives the table of the object's exact runtime
// class; KILN_REFLECT provides it.
class Reflected {
public:
    virtual ~Reflected() = default;
    virtual const FieldTable& GetFieldTable() const = 0;

protected:
    Reflected() = default;
    Reflected(const Reflected&) = default;
    Reflected(Reflected&&) = default;
    Reflected& operator=(const Reflected&) = default;
    Reflected& operator=(Reflected&&) = default;
};

// Exact runtime type tests: a derived class is not its base here.
template <typename T>
bool IsExactly(const Reflected& object) {
    return typeid(object) == typeid(T);
}

template <typename T>
T* ExactCast(Reflected* object) {
    return object != nullptr && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
}

template <typename T>
const T* ExactCast(const Reflected* object) {
    return object != nullptr && typeid(*object) == typeid(T) ? static_cast<const T*>(object) : nullptr;
}

}  // namespace engine

// Inside the class body of every class with a field table (it leaves the
// access at public). The table itself is defined with KILN_FIELD_TABLE.
#define KILN_REFLECT(Class)                                                                       \
public:                                                                                           \
    static const ::engine::FieldTable& StaticFieldTable();                                        \
    const ::engine::FieldTable& GetFieldTable() const override {                                  \
        static_assert(std::is_same_v<Class, std::remove_cvref_t<decltype(*this)>>,                \
                      "KILN_REFLECT names another class than the one it is in");                  \
        return StaticFieldTable();                                                                \
    }
