#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kiln {

// An argument outside its allowed range, naming the parameter and its value.
class ArgumentOutOfRangeError : public std::out_of_range {
public:
    ArgumentOutOfRangeError(std::string paramName, long long actualValue, const std::string& message)
        : std::out_of_range(message), mParamName(std::move(paramName)), mActualValue(actualValue) {}

    const std::string& ParamName() const { return mParamName; }
    long long ActualValue() const { return mActualValue; }

private:
    std::string mParamName;
    long long mActualValue;
};

}  // namespace kiln
