// Scripted keys as every host presses them: when each kind of key is due, and what a blocked
// key read does with the next one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/timing.h"
#include "session/scripted_keys.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class ScriptedKeysTest : public test::MachineTest {
  protected:
    ScriptedKeysTest() { machine.host = &host; }
    ~ScriptedKeysTest() override { machine.host = nullptr; }
    test::CaptureHost host;  // keeps the landed keys
    ScriptedKeys Script(const char* list) {
        std::string error;
        auto script = ParseKeyScript(list, error);
        EXPECT_TRUE(script) << error;
        return ScriptedKeys(script ? *script : KeyScript{});
    }
    std::vector<uint16_t> Buffered() {
        std::vector<uint16_t> out;
        for (uint16_t w; machine.keyboard.Pop(w);) out.push_back(w);
        return out;
    }
    // Starts WaitRetrace call `retraces + 1` now, as the machine does.
    void BeginRetrace(ScriptedKeys& keys) {
        machine.retrace_began = machine.now;
        ++machine.retraces;
        keys.Pump(machine);
    }
};

TEST_F(ScriptedKeysTest, EachKeyIsPressedAtTheFirstPumpAtOrAfterItsPoint) {
    ScriptedKeys keys = Script("a,@0+100:b,@1:c,@1+50:d,@1+50:e,@2+0:f");
    EXPECT_EQ(keys.Left(), 6u);
    AdvanceTo(99);
    keys.Pump(machine);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x1E61})) << "start-up keys at the first pump";
    AdvanceTo(100);
    keys.Pump(machine);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x3062}));
    AdvanceTo(1000);
    BeginRetrace(keys);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x2E63})) << "@1:c when call 1 begins";
    AdvanceTo(1049);
    keys.Pump(machine);
    EXPECT_TRUE(Buffered().empty());
    AdvanceTo(1070);
    keys.Pump(machine);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x2064, 0x1265}));
    BeginRetrace(keys);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x2166}));
    EXPECT_EQ(keys.Left(), 0u);
    const std::vector<LandedKey> landed{{0, 99, 0x1E61}, {0, 100, 0x3062}, {1, 0, 0x2E63},
                                        {1, 70, 0x2064}, {1, 70, 0x1265},  {2, 0, 0x2166}};
    EXPECT_EQ(host.landed, landed);
}

TEST_F(ScriptedKeysTest, AKeyOfARetraceAlreadyPassedIsPressedAtTheNextPump) {
    ScriptedKeys keys = Script("@1+999999999:x");
    BeginRetrace(keys);
    AdvanceTo(machine.now + 10);
    BeginRetrace(keys);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x2D78}));
}

TEST_F(ScriptedKeysTest, ABlockedReadWaitsOnlyForAKeyDueLaterInThisRetrace) {
    struct Case {
        const char* list;
        uint64_t retraces;  // WaitRetrace calls before the read
        ScriptedKeys::Blocked outcome;
        std::vector<uint16_t> buffered;
    };
    const Case cases[] = {
        {"", 0, ScriptedKeys::Blocked::kNone, {}},
        {"", 3, ScriptedKeys::Blocked::kNone, {}},
        {"@0+5000:x", 0, ScriptedKeys::Blocked::kWait, {}},
        {"@2+5000:x", 2, ScriptedKeys::Blocked::kWait, {}},
        // No retrace comes while the program waits: a key of a later one is pressed at once.
        {"@5:x,@6:5", 0, ScriptedKeys::Blocked::kKeyReady, {0x2D78}},
        {"@5+5000:x", 2, ScriptedKeys::Blocked::kKeyReady, {0x2D78}},
        {"@1+1:x", 0, ScriptedKeys::Blocked::kKeyReady, {0x2D78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        machine.keyboard.Clear();
        machine.retraces = 0;
        machine.retrace_began = 0;
        ScriptedKeys keys = Script(c.list);
        for (uint64_t r = 0; r < c.retraces; ++r) BeginRetrace(keys);
        keys.Pump(machine);
        EXPECT_EQ(keys.BlockedRead(machine), c.outcome);
        EXPECT_EQ(Buffered(), c.buffered);
    }
    // A key in the buffer already (a window key) ends the wait; so does type-ahead that fits.
    machine.keyboard.Clear();
    ScriptedKeys none;
    machine.keyboard.Push(0x011B);
    EXPECT_EQ(none.BlockedRead(machine), ScriptedKeys::Blocked::kKeyReady);
    machine.keyboard.Clear();
    machine.keyboard.typeahead.push_back(0x011B);
    EXPECT_EQ(none.BlockedRead(machine), ScriptedKeys::Blocked::kKeyReady);
    EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x011B}));
}

TEST_F(ScriptedKeysTest, ClearedKeysAreNeverPressed) {
    ScriptedKeys keys = Script("a,@1:b");
    keys.Clear();
    EXPECT_EQ(keys.Left(), 0u);
    BeginRetrace(keys);
    EXPECT_EQ(keys.BlockedRead(machine), ScriptedKeys::Blocked::kNone);
    EXPECT_TRUE(host.landed.empty());
}

}  // namespace
}  // namespace zb
