// The impact-effect manager: the short-lived traces of gunfire, stepped
// with the game's scaled step: budgets that keep distant impacts and their
// sounds from flooding the effect and sound systems, flash lights that burn
// for a while, and bullet tracers that streak from muzzle to hit.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "render/screen/WorldQuads.h"
#include "world/environment/DecalProjector.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class Pixmap;
class RenderInstance;
class SoundInst;
class ScenePointLight;
}  // namespace vrk

// A weapon's tracer as designers give it.
struct TracerRecord {
  float speed;  // must be positive
  float width;
  float streakLength;
  uint32_t texture;     // name pointer, null for none
  int32_t orientation;  // 1 flips the texture's corners
  float rearColour[4];  // r, g, b, a in 0..1
  float frontColour[4];
  int32_t blend;
};
static_assert(sizeof(TracerRecord) == 56, "a tracer record is 14 words");

// A flash light as designers give it.
struct LightFlashRecord {
  float colour[3];
  float radius;
  float duration;
  float forwardOffset;
};
static_assert(sizeof(LightFlashRecord) == 24, "a light flash record is six words");

// The decal part of a surface impact record (from its byte 24).
struct DecalRecord {
  uint32_t model;    // name pointer, null for none
  uint32_t texture;  // name pointer: a texture decal instead of a model
  int32_t blend;
  uint32_t secondTexture;
  int32_t secondBlend;
  float scale;
  float rollRange;
};
static_assert(sizeof(DecalRecord) == 28, "a decal record is seven words");

// One tracer of the ring.
struct Tracer {
  vrk::Vector3 start, span, streak;
  float streakTime = 0.0f;
  float width = 0.0f;
  float travelTime = 0.0f;  // 0: finished
  float elapsed = 0.0f;
  uint32_t rearColour = 0, frontColour = 0;
  int32_t blend = 0;
  uint8_t orientation = 0;
  vrk::RefPtr<vrk::Pixmap> texture;  // null: drawn untextured
  // Moves the streak on by dt; at its travel time it is finished.
  void Advance(float dt);
};

// A ring of 64 tracers that holds at most 63 live ones: a push into a full
// ring overwrites the oldest.
class TracerRing {
 public:
  static constexpr uint32_t kSize = 64;
  Tracer& Push();
  // Drops finished tracers from both ends until a live one or emptiness.
  void RemoveFinished();
  // Empties the ring and lets go of every tracer's texture.
  void Clear();
  uint32_t GetCount() const { return (tail_ + kSize - head_) % kSize; }
  // The i-th live tracer from the oldest.
  Tracer& At(uint32_t i) { return entries_[(head_ + i) % kSize]; }

 private:
  uint32_t head_ = 0, tail_ = 0;
  Tracer entries_[kSize];
};

// One corner of a tracer's streak quad: 32 bytes, the last 8 not written;
// the render device's world quads take them as they are.
using TracerVertex = vrk::QuadVertex;
static_assert(sizeof(TracerVertex) == 32, "a tracer vertex is 32 bytes");

// The four corners of a tracer's streak as seen from the eye (forward: the
// camera's forward axis): rear - side, rear + side in the rear colour,
// front + side, front - side in the front colour, the side half the width
// across the shot and the line of sight. False (nothing written) for a
// finished tracer, a rear point within 12 or beyond 2400 of the eye or
// behind it, or a side of zero length.
bool BuildTracerQuad(const Tracer& tracer, const vrk::Vector3& eye, const vrk::Vector3& forward, bool textured,
                     TracerVertex out[4]);

// Render blend mode of a record's blend kind: 0, 2, 3, 4, 7 for kinds 0-4,
// 0 for any other.
int32_t TracerBlendMode(int32_t kind);
// Colour components in 0..1 packed as A << 24 | R << 16 | G << 8 | B.
uint32_t PackTracerColour(const float rgba[4]);

class ImpactEffectManager : public vrk::Singleton<ImpactEffectManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr int kSlots = 4;
  static constexpr float kHold = 0.5f;                     // seconds a claim keeps its slot
  static constexpr float kNearEffects = 576.0f;            // within 24 units of the camera
  static constexpr float kNearSoundFirstPerson = 2304.0f;  // 48 units
  static constexpr float kNearSoundOther = 14641.0f;       // 121 units
  static constexpr int kFlashLights = 8;
  static constexpr float kStampStart = -1000.0f;

  ImpactEffectManager();
  ~ImpactEffectManager();

  // Level change: lights out, tracers gone, time and budgets back to start.
  void Reset();
  static void Update(float dt) {
    if (ImpactEffectManager* manager = Get()) manager->Step(dt);
  }
  // The time grows by dt; tracers travel and lights burn down.
  void Step(float dt);
  float GetTime() const { return time_; }

  // Budgets: a point near the camera always passes and takes the slot of
  // the smallest stamp below time + hold (slot 0 when none is); a farther
  // one passes only when a slot's stamp is below the time. A pass holds its
  // slot for half a second, so at most four distant claims pass per half
  // second. Sounds count as near within 48 units when the camera is the
  // first-person camera (or there is none), within 121 otherwise.
  bool ClaimEffectSlot(const vrk::Vector3& point);
  bool ClaimSoundSlot(const vrk::Vector3& point);
  // The sound gate of the surface effects (no manager: no sound).
  static bool SoundGate(const vrk::Vector3& point) {
    ImpactEffectManager* manager = Get();
    return manager != nullptr && manager->ClaimSoundSlot(point);
  }

  // An effect list (count words, each the address of an effect type name)
  // started at the point, turned by the angles, when the effect budget
  // allows; names that cannot be read are skipped. How many started.
  int PlayImpactEffects(const uint32_t* effects, int32_t count, const vrk::Vector3& position,
                        const vrk::Vector3& angles = vrk::Vector3());

  // An impact sound at the point when the sound budget allows, fire and
  // forget; PlaySoundWithHandle with a handle stops the handle's sound and
  // plays the named one into it instead (null handle: as PlaySound).
  void PlaySound(const char* name, const vrk::Vector3& position);
  void PlaySoundWithHandle(const char* name, const vrk::Vector3& position, vrk::SoundInst** handle);

  // Flash lights: a free slot (remaining 0 or less) or else the one with
  // the least remaining time takes the light.
  void AddFlashLight(const vrk::Vector3& position, const vrk::Vector4& colour, float radius, float duration);
  // The record's light at position + its forward offset turned by the
  // angles' pitch (y) and yaw (z); nothing for a duration of 0 or less.
  void AddFlashLightAtOffset(const vrk::Vector3& position, const vrk::Vector3& angles, const LightFlashRecord& record);
  // A light that follows a creature (at its orientation applied to the
  // offset, plus its position) for the duration, or while the creature
  // lives when the duration is 0; nothing for a radius of 0 or less, and
  // dropped when all eight are lit.
  void AttachLight(vrk::Creature* creature, const vrk::Vector3& offset, const vrk::Vector4& colour, float radius,
                   float duration);
  bool IsAttachedLightLit(int slot) const { return attached_[slot].flash.lit; }
  vrk::Vector3 GetAttachedLightPosition(int slot) const;
  float GetFlashRemaining(int slot) const { return flashes_[slot].remaining; }
  bool IsFlashLit(int slot) const { return flashes_[slot].lit; }

  // Adds a tracer unless it is invisible: no speed, start or end within 1
  // of the camera, both beyond 2400, shorter than 1, or both behind it.
  // The extent is where the record's texture name may lie (the blocks of
  // the tune record it came from; none for a record made by code).
  void AddTracer(const TracerRecord& record, const vrk::RecordExtent& extent, const vrk::Vector3& start,
                 const vrk::Vector3& end);
  TracerRing& GetTracers() { return tracers_; }

  // A decal model at the hit, facing along the normal one unit out, in the
  // ring of 128 (the 129th replaces the first). Nothing without a model of
  // the record's name; a record naming a texture becomes a small texture
  // decal. The extent is where the record's names may lie.
  static constexpr int kModelDecals = 128;
  void AddModelDecal(const vrk::Vector3& position, const vrk::Vector3& normal, const DecalRecord& record,
                     const vrk::RecordExtent& extent);
  int GetModelDecalCursor() const { return decalCursor_; }
  const vrk::RefObject* GetModelDecal(int slot) const { return decals_[slot].model.Get(); }
  const vrk::RenderInstance* GetModelDecalInstance(int slot) const { return decals_[slot].instance; }
  const vrk::Matrix& GetModelDecalMatrix(int slot) const { return decals_[slot].matrix; }
  // Texture decals: one projection at a time goes to the world's decal
  // projector (a request while one is outstanding, or naming no texture
  // found, is ignored), rolled about the normal by a random angle within
  // the record's roll range; the box's extents are the size block times
  // the record's scale: the eye that far out along the normal, the half
  // width across at the hit, the depth from the eye.
  static constexpr int kDecalMeshes = 128;
  static constexpr vrk::Vector3 kSmallDecal{1.0f, 0.5f, 2.0f};
  static constexpr vrk::Vector3 kLargeDecal{2.0f, 1.5f, 5.0f};
  void AddSmallTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal, const DecalRecord& record,
                            const vrk::RecordExtent& extent);
  void AddLargeTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal, const DecalRecord& record,
                            const vrk::RecordExtent& extent);
  bool IsDecalPending() const { return projector_.IsPending(); }
  vrk::DecalProjector& GetDecalProjector() { return projector_; }
  // The projector's answer: the mesh takes the slot at the cursor (the
  // 129th replaces the first) with the record's textures and blends (none
  // and blend 4 without a record), opaque white; older meshes no larger
  // than 1.1 times it whose centres lie within sqrt(2) times its radius
  // lose a quarter of their alpha. A null mesh only ends the request.
  void OnDecalMeshReady(vrk::Decal* mesh, const DecalRecord* record, const vrk::RecordExtent& extent);
  int GetDecalMeshCursor() const { return meshCursor_; }
  const vrk::Decal* GetDecalMesh(int slot) const { return meshes_[slot].mesh; }
  uint32_t GetDecalMeshColour(int slot) const { return meshes_[slot].colour; }
  // The meshes in view, each with blend A and its colour, and again with
  // texture B and blend B when it has one; how many draws went out.
  uint32_t DrawDecalMeshes(PS2RenderDevice& device);
  // The streak quads of the live tracers of one texture (null: the
  // untextured ones) and render blend mode as seen from the eye, at most
  // max quads into out; how many were written.
  uint32_t BuildTracerQuads(const vrk::Pixmap* texture, int32_t blend, const vrk::Vector3& eye,
                            const vrk::Vector3& forward, TracerVertex* out, uint32_t max);

  // ---- drawing (the world's draw reaches it through the draw hook) ----
  // The model decals from slot 0 up to the first empty one, then the
  // tracers unless the vision mode is on.
  void Draw(PS2RenderDevice& device);
  // One batch of tracer quads: its texture (or null), render blend mode,
  // vertices and quad count.
  using TracerBatchFn = void (*)(void* context, vrk::Pixmap* texture, int32_t blend, const TracerVertex* vertices,
                                 uint32_t quads);
  // The live tracers seen from the eye in batches: each distinct texture
  // in address order (untextured first), within it the blend modes 0, 2, 3,
  // 4, 7; a batch holds at most 64 quads, and empty ones are not given.
  void BatchTracers(const vrk::Vector3& eye, const vrk::Vector3& forward, TracerBatchFn batch, void* context);
  // The tracers as world quads into the device, seen from the active
  // camera creature (none: nothing drawn); how many batches went out.
  uint32_t DrawTracers(PS2RenderDevice& device);
  bool IsDrawHookInScene() const;

  // The game time of each shooter's last shot event, by the shooter's
  // address (the hitscan shots' rate limit); emptied by Reset.
  vrk::Map<uint32_t, float>& GetLastEvents() { return lastEvents_; }

 private:
  struct FlashLight {
    vrk::RefPtr<vrk::ScenePointLight> light;
    float remaining = 0.0f;
    bool lit = false;
  };
  struct AttachedLight {
    FlashLight flash;
    vrk::WeakRef creature;
    vrk::Vector3 offset;
  };
  static vrk::Vector3 AttachedPosition(const vrk::Creature& creature, const vrk::Vector3& offset);
  static void TurnOff(AttachedLight& slot);
  bool Claim(float* stamps, const vrk::Vector3& point, float nearSquared);
  void LightUp(FlashLight& flash, const vrk::Vector3& position, const vrk::Vector4& colour, float radius);
  static void PutOut(FlashLight& flash);
  void UpdateLights(float dt);
  void UpdateTracers(float dt);

  float soundStamps_[kSlots];
  float effectStamps_[kSlots];
  float time_ = 0.0f;
  TracerRing tracers_;
  FlashLight flashes_[kFlashLights];
  AttachedLight attached_[kFlashLights];
  struct ModelDecal {
    vrk::Matrix matrix;
    vrk::RefPtr<vrk::RefObject> model;
    vrk::RenderInstance* instance = nullptr;  // owned; null when the model has no render model
  };
  static void ReleaseDecal(ModelDecal& decal);
  void CreateDrawHook();
  void DestroyDrawHook();
  void DrawModelDecals();
  ModelDecal decals_[kModelDecals];
  int decalCursor_ = 0;
  struct DecalMesh {
    vrk::Decal* mesh = nullptr;  // owned
    vrk::RefPtr<vrk::Pixmap> textureA, textureB;
    int32_t blendA = 0, blendB = 0;
    uint32_t colour = 0;
  };
  void RequestTextureDecal(const vrk::Vector3& position, const vrk::Vector3& normal, const DecalRecord& record,
                           const vrk::RecordExtent& extent, const vrk::Vector3& size);
  void ReleaseDecalMeshes();
  static void DecalReady(void* manager, vrk::Decal* mesh);
  DecalMesh meshes_[kDecalMeshes];
  int meshCursor_ = 0;
  vrk::DecalProjector projector_;
  DecalRecord pendingRecord_{};
  vrk::RecordExtent pendingExtent_;  // holds the pending record's names
  vrk::Map<uint32_t, float> lastEvents_{vrk::kMemStlMap};
  // The world scene member whose draw draws the manager.
  class DrawHook;
  DrawHook* drawHook_ = nullptr;
};
