#pragma once

#include <string>

namespace kiln {

// The current language's time-unit words: short labels, singular and plural
// words, and the separator between seconds and their fraction.
struct TimeFormatStyle {
    std::string D = "d";
    std::string H = "h";
    std::string M = "m";
    std::string S = "s";
    std::string MS = "ms";
    std::string Day = " day ";
    std::string Days = " days ";
    std::string Hour = " hour ";
    std::string Hours = " hours ";
    std::string Minute = " minute ";
    std::string Minutes = " minutes ";
    std::string Second = " second ";
    std::string Seconds = " seconds ";
    std::string Millisecond = " millisecond";
    std::string Milliseconds = " milliseconds";
    std::string MillisecondSeperator = ".";
};

}  // namespace kiln
