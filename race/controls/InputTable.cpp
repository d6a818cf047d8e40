/*
 * Reads recorded driving inputs from text into rows ordered by time, and finds the row in force at
 * a given time. Parsing goes line by line and stops with an exception at the first bad line, so a
 * caller gets a complete table or none. The strict time order enforced there is what the binary
 * search of the lookup relies on.
 */
#include "race/controls/InputTable.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/text/NumberParse.h"

namespace kiln {

namespace {

// The fields are views into the line, valid only while the parsed text lives.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

[[noreturn]] void Fail(int lineNumber, const std::string& why) {
    throw InputTableError("input table line " + std::to_string(lineNumber) + ": " + why);
}

float ParseValue(std::string_view text, float low, float high, int lineNumber, const char* name) {
    float value = 0.0f;
    // NaN has to be refused here, because both range comparisons below are false for it and would
    // let it through.
    if (engine::TryParseFloat(text, value) != engine::ParseStatus::Ok || !std::isfinite(value)) {
        Fail(lineNumber, std::string(name) + " \"" + std::string(text) + "\" is not a number");
    }
    if (value < low || value > high) {
        Fail(lineNumber, std::string(name) + " " + std::string(text) + " is outside " + std::to_string(int(low)) +
                             ".." + std::to_string(int(high)));
    }
    return value;
}

}  // namespace

InputTable InputTable::Parse(std::string_view text) {
    InputTable table;
    int lineNumber = 0;
    std::size_t pos = 0;
    // With <=, empty text still makes one pass over an empty line, which is skipped, and yields an
    // empty table.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> fields = SplitFields(line);
        // Only a '#' that starts the first field makes a comment; one after the four values counts
        // as a further field and is refused.
        if (fields.empty() || fields[0].front() == '#') continue;
        if (fields.size() != 4) Fail(lineNumber, "expected 4 fields (time_ms steering throttle brake), found " +
                                                     std::to_string(fields.size()));
        Row row;
        if (engine::TryParseInt(fields[0], row.TimeMilliseconds) != engine::ParseStatus::Ok ||
            row.TimeMilliseconds < 0) {
            Fail(lineNumber, "time \"" + std::string(fields[0]) + "\" is not a whole number of milliseconds >= 0");
        }
        if (!table.mRows.empty() && row.TimeMilliseconds <= table.mRows.back().TimeMilliseconds) {
            Fail(lineNumber, "times must increase");
        }
        row.Steering = ParseValue(fields[1], -1.0f, 1.0f, lineNumber, "steering");
        row.Throttle = ParseValue(fields[2], 0.0f, 1.0f, lineNumber, "throttle");
        row.Brake = ParseValue(fields[3], 0.0f, 1.0f, lineNumber, "brake");
        table.mRows.push_back(row);
        if (end == text.size()) break;
    }
    return table;
}

InputTable InputTable::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputTableError("cannot read input table " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw InputTableError("cannot read input table " + path.string());
    try {
        return Parse(text.str());
    } catch (const InputTableError& error) {
        // Puts the path in front of the line message, as Parse knows only the text.
        throw InputTableError(path.string() + ": " + error.what());
    }
}

InputTable::Row InputTable::At(std::int32_t timeMilliseconds) const {
    // The last row whose time is not after the given time.
    auto it = std::upper_bound(mRows.begin(), mRows.end(), timeMilliseconds,
                               [](std::int32_t t, const Row& row) { return t < row.TimeMilliseconds; });
    // With rows at 0, 500 and 1000, time 700 finds the row at 1000 and steps back to 500, and time
    // 500 gives the row at 500. An empty table also ends here; past the last time, the last row
    // stays in force.
    if (it == mRows.begin()) return Row{};
    return *(it - 1);
}

}  // namespace kiln
