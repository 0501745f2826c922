// Collision model chunks: a symbol list, then a "collmodc" body (part
// properties, materials, model records). A chain that is read is compared
// with itself, which walks every model, sphere, face and tree node.
#include "collision/CollisionModel.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(collision_model) {
  console::test::RunOnEe([&] {
    fuzz::BodyInput body(data, fuzz::CappedSize(size));
    vrk::CollisionMaterialSource source;
    if (!source.Read(body.Input())) return;
    vrk::CollisionModel* chain = vrk::ReadCollisionModels(body.Input(), &source);
    vrk::CollisionModelsEqual(chain, chain);
    vrk::DeleteCollisionModel(chain);
  });
}
