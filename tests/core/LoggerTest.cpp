/*
 * Checks that a Logger call reaches the engine log as one line of the right kind, with
 * placeholders filled from the value list. A LogCapture made at the top of each test records the
 * lines, which are then compared in call order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/log/Logger.h"
#include "engine/log/LogCapture.h"

namespace kiln {
namespace {

using engine::LogType;

// Texts go to the engine log as they are, as the line kind their call names.
TEST(Logger, PassesTextsUnchangedAsTheirKind) {
    engine::LogCapture capture;
    // With no value list, {0} is ordinary text and stays in the line.
    Logger::Log("  plain [text] {0} ");
    Logger::LogWarning("warned");
    Logger::LogError("failed");
    Logger::Log("{0} of {1}", {3, "laps"});
    Logger::LogWarning("{0}!", {1.5f});
    Logger::LogError("No field on database {0} matching name {1}.", {"Menu", "Tier"});
    Logger::LogException(std::out_of_range("index 4"));

    const std::vector<engine::LogLine> lines = capture.Lines();
    // Ends the test on a wrong count, because the loop below indexes lines by the size of
    // expected.
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::pair<LogType, std::string>> expected = {
        {LogType::Info, "  plain [text] {0} "},
        {LogType::Warning, "warned"},
        {LogType::Error, "failed"},
        {LogType::Info, "3 of laps"},
        {LogType::Warning, "1.5!"},
        {LogType::Error, "No field on database Menu matching name Tier."},
        {LogType::Exception, "std::out_of_range: index 4"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].Type, expected[i].first) << i;
        EXPECT_EQ(lines[i].Message, expected[i].second) << i;
    }
}

TEST(Logger, AFormatWithoutItsValueIsABrokenContract) {
    engine::LogCapture capture;
    // The list holds one value, at position 0, so {1} has nothing to stand for.
    EXPECT_THROW(Logger::LogError("{1}", {0}), std::invalid_argument);
    EXPECT_THROW(Logger::Log("{0", {0}), std::invalid_argument);
    // A rejected format leaves no line behind, not even a partly filled one.
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace kiln
