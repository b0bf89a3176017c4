// A fresh emulated PC and fresh demo state for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/datadir.h"
#include "platform/machine.h"
#include "runtime/state_reset.h"

namespace zb::test {

class MachineTest : public ::testing::Test {
  protected:
    MachineTest() : scope_(machine) {
        ResetDemoState();
        machine.dos.source = MakeMemorySource({});
    }
    // Replaces the data source with these files ("stuff/x.pcx" -> bytes).
    void SetFiles(std::vector<std::pair<std::string, std::vector<uint8_t>>> files) {
        machine.dos.source = MakeMemorySource(std::move(files));
    }
    // Types keys into the BIOS buffer as the keyboard interrupt would.
    void PressKey(char c) { machine.keyboard.Push(KeyWordForChar(c)); }

    Machine machine;

  private:
    MachineScope scope_;
};

}  // namespace zb::test
