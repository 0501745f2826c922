// Drawing the impact-effect manager: a member of the world scene draws the
// model decals and the tracers whenever the world is drawn.
#include <set>

#include "game/support/ImpactEffectManager.h"
#include "render/models/RenderInstance.h"
#include "render/textures/PixmapManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/environment/Scene.h"
#include "world/environment/VisionMode.h"
#include "world/environment/WorldView.h"

namespace {

// The render blend modes in the order the tracers are drawn.
constexpr int32_t kTracerBlends[5] = {0, 2, 3, 4, 7};
// One batch fills an 8192-byte vertex buffer: 64 quads of four 32-byte
// vertices, as many as the ring can hold.
constexpr uint32_t kBatchQuads = 8192 / (4 * sizeof(TracerVertex));
static_assert(kBatchQuads >= TracerRing::kSize);

}  // namespace

// The scene member: never culled (it stands for effects all over the
// world), it hands every draw to the manager.
class ImpactEffectManager::DrawHook : public vrk::CellOccupant {
 public:
  explicit DrawHook(ImpactEffectManager& manager) : vrk::CellOccupant(vrk::kMemVrkScene), manager_(manager) {
    flags |= kNoCull;
  }
  void Draw(int32_t) override {
    if (PS2RenderDevice* device = GetRenderDevice()) manager_.Draw(*device);
  }

 private:
  ImpactEffectManager& manager_;
};

void ImpactEffectManager::CreateDrawHook() {
  vrk::Scene* scene = vrk::Scene::Get();
  if (scene == nullptr) return;
  drawHook_ = new DrawHook(*this);
  drawHook_->SetScene(scene);
}

void ImpactEffectManager::DestroyDrawHook() {
  delete drawHook_;  // leaves the scene
  drawHook_ = nullptr;
}

bool ImpactEffectManager::IsDrawHookInScene() const {
  return drawHook_ != nullptr && drawHook_->GetScene() != nullptr;
}

void ImpactEffectManager::Draw(PS2RenderDevice& device) {
  // An outstanding texture decal is captured from the visible cells while
  // the world's pass is open.
  projector_.Run(device, vrk::CaptureVisibleCells, nullptr);
  DrawModelDecals();
  const vrk::VisionMode* vision = vrk::VisionMode::Get();
  if (vision == nullptr || !vision->IsEnabled()) DrawTracers(device);
  DrawDecalMeshes(device);
}

void ImpactEffectManager::DrawModelDecals() {
  for (ModelDecal& decal : decals_) {
    if (decal.model.Get() == nullptr) return;
    if (decal.instance != nullptr) decal.instance->Draw(&decal.matrix);
  }
}

void ImpactEffectManager::BatchTracers(const vrk::Vector3& eye, const vrk::Vector3& forward, TracerBatchFn batch,
                                       void* context) {
  std::set<vrk::Pixmap*> textures;
  for (uint32_t i = 0; i < tracers_.GetCount(); ++i) textures.insert(tracers_.At(i).texture.Get());
  TracerVertex vertices[4 * kBatchQuads];
  for (vrk::Pixmap* texture : textures) {
    for (int32_t blend : kTracerBlends) {
      const uint32_t quads = BuildTracerQuads(texture, blend, eye, forward, vertices, kBatchQuads);
      if (quads != 0) batch(context, texture, blend, vertices, quads);
    }
  }
}

uint32_t ImpactEffectManager::DrawTracers(PS2RenderDevice& device) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  if (camera == nullptr || tracers_.GetCount() == 0) return 0;
  const vrk::Vector4& at = camera->GetPosition();
  const float* axis = camera->GetMatrixOrDefault().m[0];
  struct Context {
    PS2RenderDevice& device;
    uint32_t batches;
  } context{device, 0};
  BatchTracers(vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(axis[0], axis[1], axis[2]),
               [](void* c, vrk::Pixmap* texture, int32_t blend, const TracerVertex* vertices, uint32_t quads) {
                 auto& ctx = *static_cast<Context*>(c);
                 vrk::DrawWorldQuads(ctx.device, texture != nullptr ? texture->GetTexture() : nullptr, vertices, quads,
                                     static_cast<uint32_t>(blend), 0.0f);
                 ++ctx.batches;
               },
               &context);
  return context.batches;
}
