// What the controller tests share: a pad source standing in for the pads, the
// engine's pad input started on it as the game starts it, and tune records
// loaded from the writers' bodies.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/host/Pads.h"
#include "console/pad/Pads.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "platform/PadInput.h"
#include "platform/PS2Pad.h"
#include "platform/PS2System.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"

namespace controllertest {

using console::host::PadReading;
using console::test::RunOnEe;

class ControllerRig : public ::testing::Test {
 protected:
  void SetUp() override { console::pad::SetPadSource(&pads); }
  void TearDown() override { console::pad::SetPadSource(nullptr); }

  // On the EE: the console system with its controller modules, the pad
  // input (mode 0: pad 0 only) and the tune-data type.
  void StartInput(int mode = 0) {
    CreatePS2System();
    GetPS2System()->LoadControllerModules();
    PadInput::Create(mode);
    if (GetStreamManager() == nullptr) {
      CreateStreamManager();
      ownStreamManager_ = true;
    }
    vrk::CreateTuneDataType();
  }
  void StopInput() {
    records_.clear();
    vrk::DestroyTuneDataType();
    if (ownStreamManager_) DestroyStreamManager();
    ownStreamManager_ = false;
    PadInput::Destroy();
    PS2System::ShutdownControllerLibrary();
    DestroyPS2System();
  }

  // Reads a "tunedata" body as a chunk file would, and keeps the record.
  vrk::TuneData* LoadRecord(const std::string& name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    vrk::SymbolTable table;
    for (const std::string& l : locals) table.Add(vrk::Symbol(l.c_str()));
    vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Data().size()));
    input.SetSymbolTable(&table);
    auto* r = static_cast<vrk::TuneData*>(vrk::GetTuneDataType()->Read(input, vrk::Symbol(name.c_str())));
    input.SetSymbolTable(nullptr);
    if (r) records_.emplace_back(r);
    return r;
  }

  // Plugs a pad in port 0 and lets it settle (a pad just plugged in is set
  // up for one frame before it answers).
  void PlugAndSettle() {
    pads.Plug();
    Poll();
  }
  // Pads then the pad input, as each frame does.
  static void Poll() { PadInput::Poll(); }
  static PS2Pad& Pad() { return *PadInput::GetPad(); }

  console::test::FakePads pads;

 private:
  std::vector<vrk::RefPtr<vrk::RefObject>> records_;
  bool ownStreamManager_ = false;
};

}  // namespace controllertest
