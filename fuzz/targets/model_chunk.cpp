// "model" chunks: the input is a symbol list and a chunk body, read by the
// model manager into a registered model that is then found by name.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

VX_FUZZ_TARGET(model_chunk) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::ModelManager::Create();
    {
      fuzz::BodyInput body(data, fuzz::CappedSize(size));
      vrk::RefPtr<vrk::RefObject> model(vrk::ModelManager::Get()->Read(body.Input(), vrk::Symbol("fuzzed")));
      vrk::ModelManager::GetModel(vrk::Symbol("fuzzed"));
    }
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  });
}
