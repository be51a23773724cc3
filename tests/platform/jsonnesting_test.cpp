// The nesting gauge of answers as they arrive: brackets inside texts and escaped quotes are not
// nesting, and a text cut into pieces anywhere (inside an escape, at the 16-byte blocks the gauge
// reads at once) is measured as the whole text is.
#include "jsonnesting.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string nested(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

struct Case
{
    const char* name;
    std::string text;
    int limit;
    bool accepted;
};

//! Feeds text in pieces of `piece` bytes (0: whole).
bool feedInPieces(const std::string& text, int limit, std::size_t piece)
{
    platform::TJsonNestingGauge gauge;
    const std::size_t step = piece == 0 ? text.size() : piece;
    for (std::size_t at = 0; at < text.size(); at += step) {
        if (!gauge.feed(text.data() + at, std::min(step, text.size() - at), limit)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(JsonNestingGauge, MeasuresNestingWhereverTheTextIsCut)
{
    const std::string padding(21, ' '); // moves the brackets across the 16-byte blocks
    const Case cases[] = {
        {"at the limit", nested(32), 32, true},
        {"one deeper than the limit", nested(33), 32, false},
        {"objects count as arrays do", R"({"a":{"b":{"c":1}}})", 3, true},
        {"objects deeper than the limit", R"({"a":{"b":{"c":{}}}})", 3, false},
        {"brackets inside a text", R"(["[[[[{{{{"])", 1, true},
        {"an escaped quote keeps the text open", R"(["\"[[[[", 1])", 1, true},
        {"an escaped backslash ends the escape", R"(["\\", [[1]]])", 2, false},
        {"after padding, at the limit", padding + nested(20), 20, true},
        {"after padding, deeper than the limit", padding + nested(21), 20, false},
        {"escapes across blocks, then deeper", padding + R"(["\\\"[[", [[[1]]]])", 3, false},
    };
    for (const Case& c : cases) {
        for (std::size_t piece :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16}}) {
            EXPECT_EQ(feedInPieces(c.text, c.limit, piece), c.accepted)
                << c.name << ", pieces of " << piece;
        }
    }
}
