#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// A recorded table of driving inputs keyed by race time. Text, one row a
// line: "time_ms steering throttle brake", times in whole milliseconds and
// strictly increasing, values in the invariant form ("0.5"); '#' starts a
// comment line. A row holds from its time until the next row's.
class InputTable {
public:
    struct Row {
        std::int32_t TimeMilliseconds = 0;
        float Steering = 0.0f;
        float Throttle = 0.0f;
        float Brake = 0.0f;
    };

    // Refuses a malformed table with InputTableError naming the line.
    static InputTable Parse(std::string_view text);
    // InputTableError naming the file when it cannot be read or parsed.
    static InputTable Load(const std::filesystem::path& path);

    const std::vector<Row>& Rows() const { return mRows; }
    // The row in force at a race time (a zero row before the first).
    Row At(std::int32_t timeMilliseconds) const;

private:
    std::vector<Row> mRows;
};

class InputTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kiln
