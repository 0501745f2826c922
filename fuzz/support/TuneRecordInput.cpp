#include "fuzz/support/TuneRecordInput.h"

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"

namespace fuzz {

void ReadTuneRecordOnEe(const uint8_t* data, size_t size, const char* name,
                        const std::function<void(vrk::TuneData&)>& use) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    {
      BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> record = vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol(name));
      if (record) use(*static_cast<vrk::TuneData*>(record.Get()));
    }
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}

}  // namespace fuzz
