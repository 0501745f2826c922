// The particle-effect manager: the "newfx" resource type whose chunks become
// effect factories by name, the owner of every running effect instance (filed
// in tier lists by placement key, charged against one particle budget), and
// the world state particles read: camera, current height map, wind and the
// frame's height-map hits.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/ResourceType.h"

class PS2RenderDevice;

namespace vrk {

class EffectFactory;
class EffectInstance;
class GlowEffect;
class GlowTarget;
class HeightMap;
class RenderModel;

// What effects need of the world, installed by the world code: the cells of
// the current scene (placement keys are cell addresses, 21 and above), their
// last-drawn frames and lighting, the frame numbers, and the floor probe.
// Without hooks effects see no cells and no floor.
struct EffectWorldHooks {
  // Writes up to capacity keys of the cells the sphere (or box) touches;
  // returns how many.
  int (*cellsInSphere)(const Vector3& centre, float radius, uint32_t* keys, int capacity) = nullptr;
  int (*cellsInBox)(const Vector3& boxMin, const Vector3& boxMax, uint32_t* keys, int capacity) = nullptr;
  uint32_t (*cellLastDrawnFrame)(uint32_t key) = nullptr;
  // The light colour of the cell's lighting at the point; false without it.
  bool (*cellLightAt)(uint32_t key, const Vector3& point, Vector4& colour) = nullptr;
  // The render device's frame number at the end of the last game update and
  // of the last render pass.
  uint32_t (*updateFrame)() = nullptr;
  uint32_t (*renderFrame)() = nullptr;
  // The height of the first world hit 256 units below the point.
  bool (*probeFloor)(const Vector3& from, uint32_t mask, float& height) = nullptr;
  // The render model of a model that the "model" type gave (model
  // particles draw one instance of it per slot); null for none.
  RenderModel* (*renderModelOf)(RefObject* model) = nullptr;
};

class EffectManager : public ::ResourceType, public Singleton<EffectManager> {
 public:
  static constexpr MemCategory kCategory = kMemEffect;
  // Tier keys; keys from kFirstCellKey on are cell addresses.
  static constexpr uint32_t kNoCellKey = 0;
  static constexpr uint32_t kGlobalKey = 1;
  static constexpr uint32_t kCloseUpKey = 10;
  static constexpr uint32_t kFirstCellKey = 21;
  static constexpr int32_t kParticleBudget = 0x7FFFF;
  static constexpr int kKindCount = 8;
  static constexpr int kWindRing = 64;
  static constexpr float kCameraCube = 60.0f;
  static constexpr float kWindSpacing = 36.0f;
  // Squared distance an instance must move before it is filed again.
  static constexpr float kReplaceDistance2 = 1296.0f;
  // Pending time after which an instance of an undrawn cell is drawn.
  static constexpr float kCatchUpTime = 0.5f;
  // Reasons PlaceInstance gives.
  static constexpr int kFiled = 1;
  static constexpr int kUndrawnCell = 3;

  struct Wind {
    uint8_t enabled = 0;
    float strength = 0.0f;
    uint32_t ringIndex = 0;
    float inverseSpacing = 1.0f / kWindSpacing;
    Vector4 wind{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 ring[kWindRing];
    Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  };

  EffectManager();
  ~EffectManager() override;

  // ---- effect types ----
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  // The factory already registered under the name, else one read from the
  // chunk body and registered; null for a bad body.
  EffectFactory* ReadFactory(ResourceInput& input, const Symbol& name);
  // The factory of that name (a counted reference), or null.
  static RefPtr<EffectFactory> FindFactory(const Symbol& name);
  static void RemoveFactory(const Symbol& name);
  int GetFactoryCount() const { return static_cast<int>(factories_.size()); }

  // ---- instances ----
  static EffectInstance* StartEffect(const Symbol& name, const Vector3& position, const Vector3& angles,
                                     uint32_t key = 0, bool ephemeral = false);
  static EffectInstance* CreateInstance(EffectFactory* factory, const Vector3& position, const Vector3& angles,
                                        uint32_t key = 0, bool ephemeral = false);
  static bool PlaceInstance(EffectInstance* instance, bool first, uint32_t key, bool ephemeral,
                            int* reason = nullptr);
  static bool UpdatePlacement(EffectInstance* instance, uint32_t key);
  static void RemoveInstance(EffectInstance* instance);
  static void HoldInstance(EffectInstance* instance);
  // Lets the manager delete the instance once it has ended (undoes a hold).
  static void SetFireAndForget(EffectInstance* instance);

  // ---- model glows (kind 93) ----
  // A glow on the target's model at the default start colour, advanced by
  // Update; the caller owns it (delete ends it). Takes the target; null
  // (and the target deleted) without a manager or memory.
  static GlowEffect* CreateGlow(GlowTarget* target);
  // Forgets a glow that is being deleted.
  static void RemoveGlow(GlowEffect* glow);
  int GetGlowCount() const { return glows_.GetCount(); }
  // White at full alpha: the materials as the model has them.
  static Vector4 GetGlowStartColour() { return Vector4(1.0f, 1.0f, 1.0f, 1.0f); }

  // ---- the frame ----
  static void Update(float dt);
  // Selector 0 draws the world tiers, 1 the close-up tier, others nothing.
  static void Draw(PS2RenderDevice* device, bool noAdvance = false, int selector = 0);
  // Deletes every unheld instance and resets the world state; returns the
  // number of held instances left alive (unfiled).
  static int KillAll();

  // ---- world state ----
  static void SetWind(float strength, const Vector3& direction);
  static Vector3 SampleWind(const Vector3& point);
  // The wind particles take while it is enabled: the last direction and
  // strength given to SetWind.
  static bool GetWind(Vector3& direction, float& strength);
  Wind& GetWindField() { return wind_; }
  static void AddHeightMapHit(const Vector3& point, EffectInstance* instance);
  static void GetHeightMapHits(EffectInstance* instance, Array<Vector3>& out);
  void SetCamera(const Vector3& position, const Matrix& matrix, uint32_t defaultCell);
  // The camera code's frame step: the camera's matrix (row 3 its position)
  // and cell, and as current height map the one that best covers the cube
  // of kCameraCube units turned by the camera and moved to its position.
  void FollowCamera(const Matrix& camera, uint32_t defaultCell);
  // Places an effect that travels with the camera at the point; it emits
  // only while the point is above the current height map's ground (never
  // without a current map).
  static void PlaceCameraEffect(EffectInstance* instance, const Vector3& point, uint32_t key = 0);
  const Vector4& GetCameraPosition() const { return cameraPosition_; }
  const Matrix& GetCameraMatrix() const { return cameraMatrix_; }
  uint32_t GetDefaultCell() const { return defaultCell_; }
  HeightMap* GetCurrentHeightMap() const { return currentHeightMap_; }
  void SetCurrentHeightMap(HeightMap* map) { currentHeightMap_ = map; }
  static bool ProbeFloor(const Vector3& from, uint32_t mask, float& height);
  static RenderModel* RenderModelOf(RefObject* model);
  void SetWorldHooks(const EffectWorldHooks& hooks) { hooks_ = hooks; }

  float GetTimeStep() const { return timeStep_; }
  int32_t GetParticleBytes() const { return particleBytes_; }
  int32_t GetInstanceCount(uint32_t kind) const { return kind < kKindCount ? counts_[kind] : 0; }
  // Live (non-null) entries filed under the key.
  int GetFiledCount(uint32_t key) const;

 private:
  using TierList = List<EffectInstance*>;
  static constexpr int kMaxKeys = 64;

  int KillAllInstances();
  int ChooseKeys(EffectInstance* instance, uint32_t key, uint32_t* keys) const;
  bool CellDrawnSince(uint32_t key, uint32_t frame) const;
  void Unfile(EffectInstance* instance);
  void ResetWorldState();
  void Simulate(float dt);
  void DeleteFinished();

  Map<uint32_t, TierList> tiers_{kMemStlMap};
  Map<Symbol, EffectFactory*, SymbolIndexLess> factories_{kMemStlMap};
  Map<EffectInstance*, Array<Vector3>> hits_{kMemStlMap};
  Array<GlowEffect*> glows_{kMemEffect};
  float timeStep_ = 0.0f;
  Wind wind_;
  HeightMap* currentHeightMap_ = nullptr;
  Vector4 cameraPosition_{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix cameraMatrix_ = Matrix::kIdentity;
  uint32_t defaultCell_ = 0;
  int32_t counts_[kKindCount] = {};
  int32_t particleBytes_ = 0;
  uint32_t updateSerial_ = 0;
  uint32_t ownFrame_ = 0;
  EffectWorldHooks hooks_;
};

}  // namespace vrk
