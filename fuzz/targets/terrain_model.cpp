// "terrmodl" chunks: the input is a symbol list and a chunk body, read by
// the terrain model type into a record that is then found by name and
// handed to a model and a named instance.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "render/device/RenderObject.h"
#include "support/EeRunner.h"
#include "world/models/Model.h"
#include "world/cells/TerrainModel.h"

VX_FUZZ_TARGET(terrain_model) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::TerrainModelType* type = vrk::CreateTerrainModelType();
    {
      fuzz::BodyInput body(data, fuzz::CappedSize(size));
      vrk::RefPtr<vrk::RefObject> record(type->Read(body.Input(), vrk::Symbol("fuzzed")));
      vrk::RefPtr<vrk::Model> model(new vrk::Model(vrk::Symbol("fuzzed")));
      vrk::Symbol key, name;
      int32_t slots = 0;
      if (!type->GetEntries().empty()) {
        const vrk::TerrainModelEntry& entry = type->GetEntries().front();
        key = entry.key;
        slots = entry.indexed.GetCount();
        if (!entry.named.empty()) name = entry.named.begin()->first;
      }
      for (int32_t i = 0; i < slots; ++i) type->AttachIndexedModel(*model, key, i);
      if (!name.IsEmpty()) vrk::RefPtr<vrk::RenderObject> object(type->AttachNamedModel(*model, key, name, 0, 0));
    }
    vrk::DestroyTerrainModelType();
    DestroyStreamManager();
  });
}
