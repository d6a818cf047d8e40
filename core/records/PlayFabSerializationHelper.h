#pragma once

#include "core/log/Logger.h"
#include "engine/json/ClientJsonPlugin.h"

#include <any>
#include <exception>
#include <optional>
#include <string_view>

namespace kiln {

// Reading JSON text with the client library's JSON plug-in, with failures
// logged rather than thrown.
class PlayFabSerializationHelper {
public:
    // The text read as a T, or none when it does not read as one.
    template <typename T>
    static std::optional<T> Deserialize(std::string_view jsonData) {
        try {
            return engine::ClientJsonPlugin::DeserializeObject<T>(jsonData);
        } catch (const std::exception& e) {
            LogFailure(e);
            return std::nullopt;
        }
    }

    // True with `output` set, or false with `output` unchanged.
    template <typename T>
    static bool Deserialize(std::string_view jsonData, T& output) {
        std::optional<T> value = Deserialize<T>(jsonData);
        if (!value.has_value()) {
            return false;
        }
        output = std::move(*value);
        return true;
    }

    // The value a cloud function returned, read as a T: T's default when the
    // call carries an error or no value. A value that is a string is read as
    // the JSON text it holds. A read failure is not caught here. Works on the
    // client library's function result (its Error and FunctionResult).
    template <typename T, typename TFunctionResult>
    static T DeserializeFunctionResult(const TFunctionResult& result) {
        if (result.Error.has_value() || result.FunctionResult.is_null()) {
            return T{};
        }
        if (result.FunctionResult.is_string()) {
            return engine::ClientJsonPlugin::DeserializeObject<T>(result.FunctionResult.template get<std::string>());
        }
        return engine::ClientJsonPlugin::FromJson<T>(result.FunctionResult);
    }

    // The same for a type known only by its descriptor (the data connection's
    // typed Run): the value boxed as that type, or an empty box for the default.
    template <typename TFunctionResult>
    static std::any DeserializeFunctionResult(const engine::TypeDescriptor& type, const TFunctionResult& result) {
        if (result.Error.has_value() || result.FunctionResult.is_null()) {
            return {};
        }
        if (result.FunctionResult.is_string()) {
            return engine::ClientJsonPlugin::DeserializeBoxed(type, result.FunctionResult.template get<std::string>());
        }
        std::any value = type.MakeDefault();
        engine::ClientJsonPlugin::FromJson(type, result.FunctionResult, type.BoxedAddress(value));
        return value;
    }

private:
    static void LogFailure(const std::exception& e) {
        Logger::LogError("Failed to deserialize json object.");
        Logger::LogException(e);
    }
};

}  // namespace kiln
