#include "collision/PresetShapes.h"

#include "collision/CollisionModelBuild.h"

namespace vrk {

namespace {

constexpr int32_t kKinds = 3;
constexpr float kShrink = -0.1f;

// [variant][kind]: variant 0 normal, 1 shrunk.
CollisionModel* g_shapes[2][kKinds] = {};

int32_t KindIndex(int32_t kind) { return kind == 1 || kind == 2 ? kind : 0; }
float Height(int32_t kind) { return kind == 1 ? 60.0f : (kind == 2 ? 20.0f : 40.0f); }
float Radius(int32_t kind) { return kind == 1 ? 40.0f : (kind == 2 ? 10.0f : 20.0f); }

void AddSphere(CollisionMeshDesc& desc, float height, float radius) {
  CollisionContact s;
  s.centre = Vector3(0.0f, 0.0f, height);
  s.radius = radius;
  s.flags = 1;  // solid
  s.tag = 0;
  s.material = CollisionContact::kNoMaterial;
  desc.spheres.Add(s);
}

}  // namespace

CollisionModel* BuildPresetShape(int32_t kind, float radiusOffset) {
  kind = KindIndex(kind);
  CollisionMeshDesc desc;
  const float radius = Radius(kind) + radiusOffset;
  AddSphere(desc, Height(kind), radius);
  if (kind == 1) AddSphere(desc, Height(kind) + 20.0f, radius);
  return CreateCollisionModelChain(&desc, 1);
}

void CreatePresetShapes() {
  DestroyPresetShapes();
  for (int32_t variant = 0; variant < 2; ++variant) {
    for (int32_t kind = 0; kind < kKinds; ++kind) {
      g_shapes[variant][kind] = BuildPresetShape(kind, variant == 0 ? 0.0f : kShrink);
    }
  }
}

void DestroyPresetShapes() {
  for (auto& variant : g_shapes) {
    for (CollisionModel*& shape : variant) {
      DeleteCollisionModel(shape);
      shape = nullptr;
    }
  }
}

CollisionModel* GetPresetShape(int32_t kind) { return g_shapes[0][KindIndex(kind)]; }

CollisionModel* GetPresetShapeShrunk(int32_t kind) { return g_shapes[1][KindIndex(kind)]; }

void GetPresetShapeSphere(Vector3& centre, float& radius, int32_t kind) {
  const CollisionModel* model = GetPresetShape(kind);
  centre = Vector3();
  radius = 0.0f;
  if (model == nullptr) return;
  const CollisionContact* sphere = nullptr;
  if ((model->GetFlags() & CollisionModel::kBoundingSphereValid) != 0) {
    sphere = &model->GetBoundingSphere();
  } else if (model->GetSphereCount() > 0) {
    sphere = &model->GetSpheres()[0];
  }
  if (sphere == nullptr) return;
  centre = Vector3(sphere->centre.x, sphere->centre.y, sphere->centre.z);
  radius = sphere->radius;
}

}  // namespace vrk
