// Sound set-up failures: the message of every driver and module status, and the failure exit
// (message on the console and standard error, the shutdown, exit code 1).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "driver/program.h"
#include "module_fixture.h"
#include "sound_fixture.h"

namespace zb::test {
namespace {

// Looks up the text of each driver and module status, then runs SoundSetup into one failure after
// another and inspects how the program ended. The fixture sends the machine's trace to a temporary
// file, because the shutdown clears the screen and the message can afterwards be found just in
// that trace. A case prepares kit state, host, files and keys, opens a fresh trace, and then
// compares exit code, standard error, trace and final screen. Cases share one fixture object, so
// the preparation has to come before each run.
TEST(SoundMessages, DriverStatusTable) {
    const struct {
        uint16_t status;
        const char* message;
    } cases[] = {
        {0, nullptr},
        {1, "Base I/O address autodetection failure"},
        {2, "IRQ level autodetection failure"},
        {3, "DMA channel autodetection failure"},
        {4, "DMA channel not supported"},
        {5, nullptr},
        {6, "Sound device does not respond"},
        {7, "Memory control blocks destroyed"},
        {8, "Insufficient memory for mixing buffers"},
        {9, "Insufficient memory for MSE file"},
        {10, "MSE has invalid identification string"},
        {11, "MSE disk read failure"},
        {12, "MVSOUND.SYS not loaded"},
        {13, nullptr},
        {0xFFFF, nullptr},
    };
    for (const auto& c : cases) {
        const char* m = DriverStatusMessage(c.status);
        // A null message becomes "(none)" on both sides, since building a std::string from a null
        // pointer is undefined. With one side a std::string, the comparison goes by content and
        // not by address.
        EXPECT_EQ(m ? std::string(m) : "(none)", c.message ? c.message : "(none)") << c.status;
    }
}

TEST(SoundMessages, ModuleStatusTable) {
    const char* expected[] = {nullptr,
                              "Module is corrupt",
                              "Could not autodetect module type (N/A)",
                              "Bad file format ID string",
                              "Insufficient memory to load module",
                              "Can not unpack samples",
                              "AdLib instruments not supported",
                              nullptr};
    // The status is the index into expected, so the bound must stay equal to its eight entries; 0
    // and 7 cover the codes without a text.
    for (uint16_t s = 0; s < 8; ++s) {
        const char* m = ModuleStatusMessage(s);
        EXPECT_EQ(m ? std::string(m) : "(none)", expected[s] ? expected[s] : "(none)") << s;
    }
}

class FailureTest : public SoundTest {
  protected:
    FailureTest() { FreshTrace(); }
    ~FailureTest() override {
        machine.trace = nullptr;
        if (trace_) std::fclose(trace_);
    }
    void FreshTrace() {
        if (trace_) std::fclose(trace_);
        trace_ = std::tmpfile();
        trace_log_.file = trace_;
        machine.trace = &trace_log_;
    }
    std::string TraceText() {
        std::fflush(trace_);
        std::rewind(trace_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, trace_)) > 0) s.append(buf, n);
        return s;
    }

    std::FILE* trace_ = nullptr;
    Trace trace_log_;
};

TEST_F(FailureTest, SetUpFailuresEndWithTheirMessageAndAShutDown) {
    const Files base = [] {
        Files f = DriverFiles();
        f.emplace_back("kvor.GDM", TestModuleBytes(4));
        return f;
    }();
    // Works on a copy of base: an entry with exactly this name gets the new bytes, and a name not
    // found is appended as a further file.
    auto replaced = [&](const std::string& name, std::vector<uint8_t> bytes) {
        Files f = base;
        bool found = false;
        for (auto& [n, b] : f) {
            if (n == name) b = bytes, found = true;
        }
        if (!found) f.emplace_back(name, bytes);
        return f;
    };
    auto without = [&](const std::string& name) {
        Files f;
        for (auto& entry : base) {
            if (entry.first != name) f.push_back(entry);
        }
        return f;
    };
    std::vector<uint8_t> bad_ident = DriverFile("SB16.MSE");
    // Exclusive-or changes the byte whatever it held, and this single flipped bit must be enough
    // for the identification to be refused.
    bad_ident[44] ^= 0x20;
    std::vector<uint8_t> bad_module = TestModuleBytes(4);
    // Offset 47h is byte 71, so the copy cut to 50 bytes below ends before it: that one is
    // reported as corrupt, the full copy as having a bad ID.
    bad_module[0x47] = 'X';
    struct Case {
        // One key for each menu in the order card, I/O, IRQ, DMA, where 'x' means auto-detect.
        // "3xx4" picks SB2X.MSE and DMA channel 5, which that driver does not support.
        const char* keys;
        Files files;
        std::function<void()> host;
        const char* message;
    } cases[] = {
        {"5xxx", replaced("stuff/SB16.MSE", bad_ident), nullptr,
         "MSE has invalid identification string"},
        {"5xxx", without("stuff/SB16.MSE"), nullptr, "MSE disk read failure"},
        {"5xxx", replaced("stuff/SB16.MSE", {1, 2, 3}), nullptr, "MSE disk read failure"},
        {"6xxx", base, nullptr, "MVSOUND.SYS not loaded"},
        {"3xx4", base, nullptr, "DMA channel not supported"},
        {"1xxx", base, [this] { UseHostWithoutAudio(); }, "Sound device does not respond"},
        {"4xxx", without("kvor.GDM"), nullptr, "Cannot open kvor.GDM"},
        {"4xxx", replaced("kvor.GDM", bad_module), nullptr, "Bad file format ID string"},
        {"4xxx",
         replaced("kvor.GDM", std::vector<uint8_t>(bad_module.begin(), bad_module.begin() + 50)),
         nullptr, "Module is corrupt"},
        {"2xxx", replaced("kvor.GDM", std::vector<uint8_t>(200, 0)), nullptr,
         "Bad file format ID string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ResetSoundState();
        UseHost("");
        // Runs after UseHost(""), so a case can swap the host for itself and the next case gets
        // the normal one back.
        if (c.host) c.host();
        SetFiles(c.files);
        machine.vga.cursor_row = 10;  // somewhere mid-screen, as after earlier output
        for (const char* k = c.keys; *k; ++k) PressKey(*k);
        FreshTrace();
        testing::internal::CaptureStderr();
        const int code = RunUntilExit(SoundSetup);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        // The message is the last line; a file the set-up lacked was named before it.
        const std::string last = std::string(c.message) + "\n";
        // Guards the subtraction below: the sizes are unsigned, and a shorter text would wrap
        // round to a huge start position.
        ASSERT_GE(err.size(), last.size()) << err;
        EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
        std::istringstream lines(err.substr(0, err.size() - last.size()));
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 can match just at the start of the line, which makes this a
            // prefix test.
            EXPECT_EQ(line.rfind("zembrola: missing file ", 0), 0u) << line;
        }
        // The message was on the screen when ShutDown restored the mode ...
        EXPECT_NE(TraceText().find(c.message), std::string::npos);
        // ... which cleared it: only the closing line is left.
        EXPECT_EQ(Row(0), "Shut down complete...");
        for (int r = 1; r < machine.vga.text_rows; ++r) EXPECT_EQ(Row(r), "") << "row " << r;
        // Nothing of the kit is left running.
        EXPECT_FALSE(gSoundKit.driver_loaded);
        EXPECT_EQ(gSoundKit.module, nullptr);
        EXPECT_FALSE(gSoundKit.output_running);
        if (Device()) {
            EXPECT_FALSE(Device()->IsOpen());
        }
        EXPECT_TRUE(machine.keyboard.Empty());
    }
}

TEST_F(FailureTest, MessageFollowsTheMenusOnItsOwnLine) {
    // The line before the message ends first: the message starts a line of its own, right
    // after the last menu's lines.
    SetFiles(DriverFiles());
    // Card 6 leads to the MVSOUND.SYS failure; the other keys choose 210h, IRQ 2 and DMA channel
    // 1.
    for (char k : {'6', '1', '1', '1'}) PressKey(k);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUntilExit(SoundSetup), 1);
    testing::internal::GetCapturedStderr();
    const std::string trace = TraceText();
    // Three menus write this line, so the search runs backwards to get the one of the DMA menu,
    // the last to appear.
    const size_t auto_line = trace.rfind("Any other key for auto-detect.");
    const size_t message = trace.find("MVSOUND.SYS not loaded");
    ASSERT_NE(auto_line, std::string::npos);
    ASSERT_NE(message, std::string::npos);
    EXPECT_LT(auto_line, message);
    // Rows are numbered: the message sits two rows below the last menu line (one empty line).
    auto row_of = [&](size_t at) {
        // Goes back to the start of the trace line holding the position; on the first line rfind
        // gives npos, and adding 1 makes that 0. The 9 skips "text-row ", and stoi stops after the
        // digits.
        const size_t line = trace.rfind('\n', at) + 1;
        const size_t r = trace.find("text-row ", line) + 9;
        return std::stoi(trace.substr(r));
    };
    EXPECT_EQ(row_of(message), row_of(auto_line) + 2);
}

}  // namespace
}  // namespace zb::test
