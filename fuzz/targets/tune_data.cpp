// Tune-data bodies: the first byte picks the type ("tunedata", "defintro"
// or "etpdata"); then a symbol list and the body, read twice under one name
// (the second read finds the first record) and once more under another.
#include "fuzz/FuzzTarget.h"
#include "foundation/RefObject.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "fuzz/support/BodyInput.h"
#include "world/creatures/BehaviorRegistry.h"

namespace {

ResourceType* TypeFor(uint8_t pick) {
  switch (pick % 3) {
    case 0: return vrk::GetTuneDataType();
    case 1: return vrk::GetDefIntroType();
    default: return vrk::GetEtpDataType();
  }
}

}  // namespace

VX_FUZZ_TARGET(tune_data) {
  if (size == 0) return;
  CreateStreamManager();
  vrk::BehaviorRegistry::Create();
  vrk::CreateEtpDataType();
  vrk::CreateTuneDataType();
  vrk::CreateDefIntroType();
  {
    ResourceType* type = TypeFor(data[0]);
    vrk::RefPtr<vrk::RefObject> held[3];
    const char* names[3] = {"fuzzed", "fuzzed", "other"};
    for (int i = 0; i < 3; ++i) {
      fuzz::BodyInput body(data + 1, size - 1);
      held[i] = type->Read(body.Input(), vrk::Symbol(names[i]));
    }
    vrk::FindTuneData(vrk::GetTuneDataType(), vrk::Symbol("fuzzed"));
    vrk::FindEtpData(vrk::GetEtpDataType(), vrk::Symbol("fuzzed"));
  }
  vrk::DestroyDefIntroType();
  vrk::DestroyTuneDataType();
  vrk::DestroyEtpDataType();
  vrk::BehaviorRegistry::Destroy();
  DestroyStreamManager();
}
