// "modldata" chunks: the input is a symbol list and a chunk body, read by
// the model-set streamer into model data for a loaded model "crate" under
// a streamed set, which is then unloaded.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetStreamer.h"

VX_FUZZ_TARGET(model_data) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::ModelManager::Create();
    vrk::ModelSetStreamer::Create(false);
    {
      vrk::RefPtr<vrk::Model> crate(new vrk::Model(vrk::Symbol("crate")));
      vrk::ModelManager::Get()->AddModel(crate.Get());
      vrk::ModelSetStreamer* streamer = vrk::ModelSetStreamer::Get();
      streamer->StreamModelSet("fuzzed");
      fuzz::BodyInput body(data, fuzz::CappedSize(size));
      vrk::RefPtr<vrk::RefObject> read(streamer->Read(body.Input(), vrk::Symbol("fuzzed")));
      streamer->IsModelAvailable(*crate);
      streamer->UnloadModelSet("fuzzed");
    }
    vrk::ModelSetStreamer::Destroy();
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  });
}
