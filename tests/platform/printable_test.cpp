// Quoted names and values: controls and broken UTF-8 escaped, text in any script kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

namespace zb {
namespace {

TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsText) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"", ""},
        {"show.log", "show.log"},
        {"STUFF\\SB16.MSE", "STUFF\\SB16.MSE"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                                      // café
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"},            // При
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},  // euro, emoji
        {"--seed 1\x1B[2K\x1B[1Azembrola: replay OK",
         "--seed 1\\x1B[2K\\x1B[1Azembrola: replay OK"},
        {"a\nzembrola: fake", "a\\x0Azembrola: fake"},
        {"\r\t\x7F", "\\x0D\\x09\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\xC2\x9B"
         "2K",
         "\\xC2\\x9B2K"},                              // C1 CSI, well-formed
        {"\xC2\xA0", "\xC2\xA0"},                      // no-break space is text
        {"\xFF\xFE", "\\xFF\\xFE"},                    // never in UTF-8
        {"\xC3", "\\xC3"},                             // cut short at the end
        {"\xC3(", "\\xC3("},                           // cut short before ASCII
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong '/'
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong, three bytes
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                    // three-byte form cut short
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace zb
