// The key list of --keys with timed keys "@N+D:K" and key words "#XXXX", written back by
// FormatKeyScript; the start clock and seed of the command line; where a key lands (LandKey).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/raster.h"
#include "platform/timing.h"
#include "session/cmdline.h"
#include "session/keyscript.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

TEST(KeyScriptForms, ParseToTheirKeysAndWriteBackInOneSpelling) {
    struct Case {
        const char* list;
        KeyScript script;
        const char* written;  // nullptr: the list itself
    };
    const Case cases[] = {
        {"", {}, nullptr},
        {"5,x", {{0x0635, 0x2D78}, {}}, nullptr},
        {"@0+0:5", {{}, {{0, 0, 0x0635}}}, nullptr},
        // Typed and named keys before, between and after timed ones, which come in time order.
        {"5,x,@120:esc,f1,@3:up,space",
         {{0x0635, 0x2D78, 0x3B00, 0x3920}, {{3, 0, 0x4800}, {120, 0, 0x011B}}},
         "5,x,f1,space,@3:up,@120:esc"},
        {"@0+1234567:5,@12:space,@12+9:esc",
         {{}, {{0, 1234567, 0x0635}, {12, 0, 0x3920}, {12, 9, 0x011B}}},
         nullptr},
        // Offset 0 after a retrace is the key pressed when it begins.
        {"@7+0:x", {{}, {{7, 0, 0x2D78}}}, "@7:x"},
        // Sorted by when they come, keys at one point in the order listed.
        {"@9:b,@3+5:a,@3+5:c,@3:d",
         {{}, {{3, 0, 0x2064}, {3, 5, 0x1E61}, {3, 5, 0x2E63}, {9, 0, 0x3062}}},
         "@3:d,@3+5:a,@3+5:c,@9:b"},
        // Key words without a name: a CP866 letter, Ctrl+A, a character without a scan code.
        {"@12:#1EA0,#1E01,#00E9", {{0x1E01, 0x00E9}, {{12, 0, 0x1EA0}}}, "#1E01,#00E9,@12:#1EA0"},
        {"#1e61,#3920,#011b", {{0x1E61, 0x3920, 0x011B}, {}}, "a,space,esc"},
        // Characters that are also the list's own marks.
        {"@,#,:,@5::,@5:@", {{0x0340, 0x0423, 0x273A}, {{5, 0, 0x273A}, {5, 0, 0x0340}}}, nullptr},
        {" ,A", {{0x3920, 0x1E41}, {}}, "space,A"},
        {"@18446744073709551615+18446744073709551615:f12",
         {{}, {{~uint64_t{0}, ~uint64_t{0}, 0x8600}}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::string error;
        const auto parsed = ParseKeyScript(c.list, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(*parsed, c.script);
        const std::string written = FormatKeyScript(*parsed);
        EXPECT_EQ(written, c.written ? c.written : c.list);
        const auto again = ParseKeyScript(written, error);
        ASSERT_TRUE(again) << written << ": " << error;
        EXPECT_EQ(*again, *parsed) << written;
    }
}

// The named keys are the BIOS words of a US keyboard: scan code high, character low.
TEST(KeyScript, NamedKeysGiveTheirBiosWords) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"tab", 0x0F09},       {"esc", 0x011B}, {"enter", 0x1C0D}, {"space", 0x3920},
        {"backspace", 0x0E08}, {"up", 0x4800},  {"down", 0x5000},  {"left", 0x4B00},
        {"right", 0x4D00},     {"f1", 0x3B00},  {"f10", 0x4400},   {"f11", 0x8500},
        {"f12", 0x8600},
    };
    for (const auto& [name, word] : cases) {
        std::string err;
        const auto s = ParseKeyScript(std::string(name) + ",@7:" + name, err);
        ASSERT_TRUE(s) << name << ": " << err;
        EXPECT_EQ(s->initial, std::vector<uint16_t>{word}) << name;
        EXPECT_EQ(s->timed, (std::vector<LandedKey>{{7, 0, word}})) << name;
    }
    std::string err;
    EXPECT_FALSE(ParseKeyScript("TAB", err)) << "key names are lower case";
}

TEST(KeyScriptForms, EveryKeyWordIsWrittenSoThatItReadsBack) {
    KeyScript script;
    // From the empty word: text the layout types without a key, that CP866 lacks.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        script.initial.push_back(static_cast<uint16_t>(word));
        script.timed.push_back({word / 1000, word % 1000 * 977u, static_cast<uint16_t>(word)});
    }
    std::string error;
    const auto again = ParseKeyScript(FormatKeyScript(script), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, script);
}

TEST(KeyScriptForms, MalformedListsAreRefusedSayingWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"5,,6", "empty key in --keys"},
        {"5,", "empty key in --keys"},
        {"@12", "expected @N:K or @N+D:K in --keys: @12"},
        {"@x:5", "bad retrace number in --keys: @x:5"},
        {"@0:5", "bad retrace number in --keys: @0:5"},
        {"@:5", "bad retrace number in --keys: @:5"},
        {"@-1+5:5", "bad retrace number in --keys: @-1+5:5"},
        {"@+5:5", "bad retrace number in --keys: @+5:5"},
        {"@18446744073709551616:5", "bad retrace number in --keys: @18446744073709551616:5"},
        {"@3+:5", "bad offset in --keys: @3+:5"},
        {"@3++1:5", "bad offset in --keys: @3++1:5"},
        {"@3+1+2:5", "bad offset in --keys: @3+1+2:5"},
        {"@3+x:5", "bad offset in --keys: @3+x:5"},
        {"@3+18446744073709551616:5", "bad offset in --keys: @3+18446744073709551616:5"},
        {"@3+5:", "unknown key in --keys: "},
        {"f13", "unknown key in --keys: f13"},
        {"#12G4", "unknown key in --keys: #12G4"},
        {"#123", "unknown key in --keys: #123"},
        {"#12345", "unknown key in --keys: #12345"},
        {"\x01", "unknown key in --keys: \\x01"},  // quoted with its control byte escaped
        {"\x1b[2K", "unknown key in --keys: \\x1B[2K"},
        {"ESC", "unknown key in --keys: ESC"},
    };
    for (const auto& [list, why] : cases) {
        std::string error;
        EXPECT_FALSE(ParseKeyScript(list, error)) << list;
        EXPECT_EQ(error, why) << list;
    }
}

TEST(CommandLineValues, ClockTakesSecondsOrMillisecondsAndWritesMilliseconds) {
    const std::pair<const char*, uint32_t> good[] = {
        {"00:00:00", 0},
        {"12:00:00", 43'200'000},
        {"23:59:59", 86'399'000},
        {"10:36:31.250", 38'191'250},
        {"23:59:59.999", 86'399'999},
        {"00:00:00.001", 1},
    };
    for (const auto& [text, ms] : good) {
        uint32_t got = 7;
        EXPECT_TRUE(ParseClock(text, got)) << text;
        EXPECT_EQ(got, ms) << text;
        uint32_t back = 0;
        EXPECT_TRUE(ParseClock(FormatClock(ms), back)) << FormatClock(ms);
        EXPECT_EQ(back, ms);
    }
    EXPECT_EQ(FormatClock(38'191'250), "10:36:31.250");
    EXPECT_EQ(FormatClock(0), "00:00:00.000");
    for (const char* bad : {"", "24:00:00", "12:60:00", "12:00:60", "1:00:00", "12:00:00.",
                            "12:00:00.5", "12:00:00.5000", "12:00:00,500", "12-00-00", "+1:00:00",
                            " 12:00:00", "12:00:00 ", "12:00:0a", "12:00:00.-12"}) {
        uint32_t ms = 0;
        EXPECT_FALSE(ParseClock(bad, ms)) << bad;
    }
}

TEST(CommandLineValues, SeedIsDigitsUpTo32Bits) {
    uint32_t seed = 0;
    EXPECT_TRUE(ParseSeed("0", seed));
    EXPECT_EQ(seed, 0u);
    EXPECT_TRUE(ParseSeed("4294967295", seed));
    EXPECT_EQ(seed, 4294967295u);
    for (const char* bad : {"", "4294967296", "-1", "+1", " 1", "1 ", "0x10", "1e3"}) {
        EXPECT_FALSE(ParseSeed(bad, seed)) << bad;
    }
}

// Landed keys are told to the host: a capturing one keeps them.
class LandKeyTest : public test::MachineTest {
  protected:
    LandKeyTest() { machine.host = &host; }
    ~LandKeyTest() override { machine.host = nullptr; }
    test::CaptureHost host;
};

TEST_F(LandKeyTest, LogsEachKeyWhereItLandsAndNotOneTheFullBufferDrops) {
    EXPECT_TRUE(LandKey(machine, 0x1E61));  // power-on
    AdvanceTo(1000);
    WaitVerticalRetrace();  // call 1 begins at 1000
    EXPECT_EQ(machine.retrace_began, 1000u);
    AdvanceTo(machine.now + 42);
    const uint64_t offset = machine.now - 1000;
    for (int i = 0; i < 20; ++i) LandKey(machine, static_cast<uint16_t>(0x0200 + i));
    std::vector<LandedKey> want{{0, 0, 0x1E61}};
    for (int i = 0; i < 14; ++i) want.push_back({1, offset, static_cast<uint16_t>(0x0200 + i)});
    EXPECT_EQ(host.landed, want) << "15 keys fill the buffer; the rest are dropped";

    // The type-ahead waits for room and is logged as it lands.
    uint16_t word;
    machine.keyboard.typeahead = {0x3920, 0x011B};
    FeedTypeahead(machine);
    EXPECT_EQ(host.landed.size(), want.size());
    ASSERT_TRUE(machine.keyboard.Pop(word));
    AdvanceTo(machine.now + 5);
    FeedTypeahead(machine);
    ASSERT_EQ(host.landed.size(), want.size() + 1);
    EXPECT_EQ(host.landed.back(), (LandedKey{1, offset + 5, 0x3920}));
    EXPECT_EQ(machine.keyboard.typeahead.size(), 1u);
}

}  // namespace
}  // namespace zb
