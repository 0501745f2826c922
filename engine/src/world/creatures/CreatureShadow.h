// Creature shadows: controllers that game code puts into a creature's
// controller slot (component key 0). The blob shadow lays a shadow model
// under the creature and fades and scales it with height; the shadow
// texture controllers draw the creature's own model (or several model-set
// instances) into a 256 x 256 model texture view seen from the creature's
// dominant light, which the world view then draws.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"

namespace vrk {

class ModelSetInst;
class ModelTextureView;
class SceneLight;

// What every shadow controller keeps: its kind (3 blob, 4 creature texture,
// 5 group texture) and whether it is enabled (a disabled one draws
// nothing).
class ShadowController : public CreatureController {
 public:
  enum Kind : int32_t { kBlob = 3, kCreatureTexture = 4, kGroupTexture = 5 };
  explicit ShadowController(Kind kind) : kind_(kind) {}

  Kind GetKind() const { return kind_; }
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

  void OnProcess(Creature* creature, float step) override { Process(creature, step); }
  void OnDraw(Creature* creature) override { Draw(creature); }
  virtual void Process(Creature* creature, float step) = 0;
  virtual void Draw(Creature* creature) = 0;

 private:
  Kind kind_;
  uint8_t enabled_ = 1;
};

// The game's blob-shadow tuning (the fields the shadow reads).
struct BlobShadowRecord {
  float maxDistanceSquared = 0.0f;
  float opacity = 0.0f;
  float sizeHeightScale = 0.0f;
  float opacityHeightScale = 0.0f;
  float widthBase = 0.0f;
  float widthFactor = 0.0f;
  float lengthBase = 0.0f;
  float lengthFactor = 0.0f;
  float opacityTolerance = 0.0f;
  float sizeTolerance = 0.0f;
  float headingTolerance = 0.0f;  // degrees
};

// What the game hands a blob shadow: its record and the per-creature width
// and length factors (callbacks may be null: factor 0).
struct BlobShadowParams {
  using Factor = float (*)(Creature* creature);
  const BlobShadowRecord* record = nullptr;
  void* unused = nullptr;
  Factor width = nullptr;
  Factor length = nullptr;
};

class BlobShadowController : public ShadowController {
 public:
  // Flag bits.
  static constexpr uint32_t kModelPresent = 1u << 0;
  static constexpr uint32_t kHidden = 1u << 1;
  static constexpr uint32_t kInRange = 1u << 2;
  // The shadow model game code chooses by default.
  static constexpr const char* kDefaultModel = "effects/shadows/shadow1";
  // The shadow stands on anchors up to this height; above it, it fades and
  // shrinks with the height scales.
  static constexpr float kGroundHeight = 30.0f;

  // Looks the model up by path; without it the shadow is hidden for good.
  // The parameter block is copied.
  BlobShadowController(const char* modelPath, const BlobShadowParams& params);
  ~BlobShadowController() override;

  // Where the shadow lies (game code passes the creature's position and
  // (0, 0, 1)); clears the in-range flag.
  void SetAnchor(const Vector4& position, const Vector4& normal);

  // Hides the shadow of a creature not drawn in the previous frame or too
  // far from the camera; otherwise places it again when it moved, faded,
  // grew or turned beyond the record's tolerances.
  void Process(Creature* creature, float step) override;
  // Draws the placed shadow model.
  void Draw(Creature* creature) override;

  uint32_t GetFlags() const { return flags_; }
  bool IsHidden() const { return (flags_ & kHidden) != 0; }
  const Vector4& GetColour() const { return colour_; }
  ModelSetInst* GetInstance() const { return instance_.get(); }
  const Vector4& GetAnchor() const { return anchor_; }
  float GetLastOpacity() const { return lastOpacity_; }
  float GetLastSize() const { return lastSize_; }
  float GetLastHeading() const { return lastHeading_; }

 protected:
  // For a subclass that keeps the record and callbacks itself.
  void SetParams(const BlobShadowParams& params) { params_ = params; }

 private:
  void Place(Creature* creature, float opacity, float size, float heading);

  RefPtr<ModelSet> modelSet_;
  console::Ptr32<ModelSetInst> instance_;
  Vector4 colour_{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t flags_ = 0;
  BlobShadowParams params_;
  Vector4 anchor_{0.0f, 0.0f, 1.0e6f, 0.0f};
  Vector4 normal_{0.0f, 0.0f, 0.0f, 0.0f};
  Vector4 lastAnchor_{0.0f, 0.0f, -1.0e6f, 0.0f};
  float lastOpacity_ = 0.0f;
  float lastSize_ = 0.0f;
  float lastHeading_ = 1.0e6f;
};

// The base of the two texture kinds: the view, the light it follows and the
// distance fade.
class ShadowTextureController : public ShadowController {
 public:
  static constexpr int32_t kViewSide = 256;
  // Flag bits: follow the dominant light; follow it but keep the eye within
  // the horizontal radius (set at construction).
  static constexpr uint32_t kFollowLight = 1u << 0;
  static constexpr uint32_t kFollowLightWithin = 1u << 1;

  explicit ShadowTextureController(Kind kind);
  // Destroys the view and releases the held light.
  ~ShadowTextureController() override;

  // Clears the view's active flag (Draw sets it again) and advances the
  // blend towards a newly followed light.
  void Process(Creature* creature, float step) override;

  void SetStrength(float value);
  // The game's shadow settings: maximum distance d, fade start fraction f.
  void SetDistances(float d, float f);
  // Whether a creature at position is culled for the render device's
  // camera; otherwise sets the view's value B (the strength, faded with
  // distance).
  bool CullAndFade(const Vector3& position);
  bool CullAndFadeFrom(const Vector3& camera, const Vector3& position);
  // Moves the eye towards the followed light (or to the fixed offset) and
  // aims the view from it.
  void UpdateEye(Creature* creature);

  ModelTextureView* GetView() const { return view_.get(); }
  SceneLight* GetHeldLight() const { return heldLight_.Get(); }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  const Vector4& GetEye() const { return eye_; }
  const Vector4& GetEyeOffset() const { return eyeOffset_; }
  float GetBlendTime() const { return blendTime_; }

 protected:
  console::Ptr32<ModelTextureView> view_;

 private:
  RefPtr<SceneLight> heldLight_;
  float blendTime_ = 1.0f;
  float fadeStart_ = 1.0e6f;
  float maxDistanceSquared_ = 3.4028235e38f;
  float fadeLength_ = 0.0f;
  float strength_ = 1.0f;
  uint32_t flags_ = kFollowLightWithin;
  Vector4 eye_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 eyeOffset_{100.0f, 0.0f, 300.0f, 1.0f};
};

// Kind 4: the creature's own first render instance, in a view made at
// construction.
class CreatureShadowTextureController : public ShadowTextureController {
 public:
  explicit CreatureShadowTextureController(Creature* creature);
  // Unless disabled or culled: the view is active this frame with the
  // matrices of the creature's first render instance; then the eye moves.
  void Draw(Creature* creature) override;

 private:
  console::Ptr32<Creature> creature_;
};

// Kind 5: several model-set instances (the creature's own first) in one
// view, built once they are all added. Before that it neither processes
// nor draws.
class GroupShadowTextureController : public ShadowTextureController {
 public:
  // Render objects with more bones than this get this many copies of an
  // instance's transform (a bone beyond them draws with the first).
  static constexpr int32_t kMaxTransformCopies = 256;

  explicit GroupShadowTextureController(Creature* creature);
  ~GroupShadowTextureController() override;

  void Process(Creature* creature, float step) override;
  void Draw(Creature* creature) override;
  // Before the view exists the instance is appended; afterwards it takes
  // the first free slot (or is appended) and goes into the view there.
  void AddModelSetInst(ModelSetInst* instance);
  // Creates the view of every held instance's first render instance.
  void BuildView();
  int32_t GetInstanceCount() const { return instances_.GetCount(); }

 private:
  Array<ModelSetInst*> instances_{kMemCreature};
  // Copies of transforms handed to the view for instances without bone
  // matrices, per slot; they stay valid until the next Draw.
  Array<Matrix*> copies_{kMemCreature};
};

// The game's shadow settings for the texture kinds.
struct ShadowTextureSettings {
  float maxDistance = 0.0f;
  float fadeStart = 0.0f;  // a fraction of the maximum distance
  float strength = 1.0f;
};

// Allocate the kind-4 or kind-5 controller, apply the settings (when given)
// and install it in the creature's controller slot. Null without a creature
// or memory.
ShadowTextureController* CreateCreatureShadowTexture(Creature* creature, const ShadowTextureSettings* settings);
ShadowTextureController* CreateGroupShadowTexture(Creature* creature, const ShadowTextureSettings* settings);
// For a creature whose controller is a group shadow: adds an instance, or
// builds the view. Nothing otherwise.
void AddToCreatureShadowGroup(Creature* creature, ModelSetInst* instance);
void BuildCreatureShadowGroupView(Creature* creature);

}  // namespace vrk
