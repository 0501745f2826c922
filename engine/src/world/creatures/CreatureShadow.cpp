#include "world/creatures/CreatureShadow.h"

#include <cmath>

#include "anim/AnimationInst.h"
#include "foundation/Math.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/models/SceneLight.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"
#include "world/models/ModelTextureView.h"
#include "world/creatures/PhysAnimEntity.h"

namespace vrk {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.017453292f;
// The anchor must move by more than 1/100 of the camera distance (squared).
constexpr float kMoveFraction = 0.0001f;

// An angle in (-pi, pi], through a fraction of a turn.
float WrapAngle(float x) {
  float t = x / kTwoPi;
  t = t - std::floor(t);
  t = t * kTwoPi;
  return t > kPi ? t - kTwoPi : t;
}

float DistanceSquared(const Vector4& a, const Vector4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float Factor(BlobShadowParams::Factor f, Creature* creature) { return f ? f(creature) : 0.0f; }

ModelTextureView::List* ViewList() {
  ModelTextureViews* views = ModelTextureViews::Get();
  return views ? &views->list : nullptr;
}

// The bone count of the render object of an instance's first part.
int32_t BoneCount(const ModelSetInst& instance) {
  const RenderInstance* object = instance.GetRenderInstance(0);
  const RenderModel* model = object ? object->GetModel() : nullptr;
  return model ? model->GetBoneCount() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The blob shadow

BlobShadowController::BlobShadowController(const char* modelPath, const BlobShadowParams& params)
    : ShadowController(kBlob) {
  Model* model = modelPath ? ModelManager::GetModel(Symbol(modelPath)) : nullptr;
  if (model == nullptr) {
    flags_ = kHidden;
    return;
  }
  RefPtr<ModelSet> set(new (ModelSet::kCategory) ModelSet);
  auto* instance = set ? new ModelSetInst : nullptr;
  if (instance == nullptr || !set->AddModel({model})) {
    delete instance;
    flags_ = kHidden;
    return;
  }
  modelSet_ = set;
  flags_ = kModelPresent | kInRange;
  params_ = params;
  instance->Init(PhysAnimEntity::s_defaultMatrix, modelSet_.Get(), nullptr, nullptr, nullptr);
  instance_ = instance;
  instance->SetRenderAnimColor(-1, colour_, 0);
}

BlobShadowController::~BlobShadowController() {
  delete instance_.get();
  instance_ = nullptr;
}

void BlobShadowController::SetAnchor(const Vector4& position, const Vector4& normal) {
  anchor_ = position;
  normal_ = normal;
  flags_ &= ~kInRange;
}

void BlobShadowController::Process(Creature* creature, float) {
  if (!modelSet_ || creature == nullptr) return;
  // Drawn in this frame or the last (a creature never drawn was not).
  const uint32_t frame = GetCreatureFrame();
  const uint32_t drawn = creature->GetLastDrawnFrame();
  const bool drawnLately = drawn != Creature::kNeverDrawn && drawn + 1 >= frame;
  const Creature* camera = GetActiveCameraCreature();
  const BlobShadowRecord* record = params_.record;
  if (!drawnLately || (flags_ & kModelPresent) == 0 || camera == nullptr || record == nullptr) {
    flags_ |= kHidden;
    return;
  }
  const float q = DistanceSquared(camera->GetPosition(), creature->GetPosition());
  if (!(q < record->maxDistanceSquared)) {
    flags_ |= kHidden;
    return;
  }
  flags_ |= kInRange;

  const float h = kGroundHeight - anchor_.z;
  const float opacity = (1.0f - h / record->opacityHeightScale) * record->opacity;
  const float size = 1.0f - h / record->sizeHeightScale;
  const float heading = WrapAngle(creature->GetOrientation().z);
  const float turn = std::fabs(WrapAngle(heading - lastHeading_));
  const bool moved = DistanceSquared(anchor_, lastAnchor_) > q * kMoveFraction ||
                     std::fabs(opacity - lastOpacity_) > record->opacityTolerance ||
                     std::fabs(size - lastSize_) > record->sizeTolerance ||
                     turn > record->headingTolerance * kDegreesToRadians;
  if (moved) Place(creature, opacity, size, heading);
  flags_ &= ~kHidden;
}

void BlobShadowController::Place(Creature* creature, float opacity, float size, float heading) {
  lastAnchor_ = anchor_;
  lastHeading_ = heading;
  lastOpacity_ = opacity;
  lastSize_ = size;
  normal_ = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
  const BlobShadowRecord& r = *params_.record;
  const float width = (r.widthBase + r.widthFactor * Factor(params_.width, creature)) * size * 0.01f;
  const float length = (r.lengthBase + r.lengthFactor * Factor(params_.length, creature)) * size * 0.01f;
  Matrix m;
  Matrix::FrameFromNormal(m, Vector3(normal_.x, normal_.y, normal_.z));
  float s, c;
  SinCos(heading, s, c);
  Matrix::RotateZ(m, s, c);
  Matrix::ScaleRows(m, Vector3(width, length, 1.0f));
  m.m[3][0] = anchor_.x;
  m.m[3][1] = anchor_.y;
  m.m[3][2] = anchor_.z;
  m.m[3][3] = 1.0f;
  if (ModelSetInst* instance = instance_.get()) instance->SetTransform(m);
  colour_.w = opacity;
}

void BlobShadowController::Draw(Creature*) {
  ModelSetInst* instance = instance_.get();
  if (!IsEnabled() || !modelSet_ || instance == nullptr || IsHidden()) return;
  instance->SetRenderAnimColor(-1, colour_, 0);
  instance->Update();
}

// ---------------------------------------------------------------------------
// Shadow textures

ShadowTextureController::ShadowTextureController(Kind kind) : ShadowController(kind) {}

ShadowTextureController::~ShadowTextureController() {
  // Views still listed are destroyed here; a list that is gone took its
  // views with it.
  if (ModelTextureView* view = view_.get())
    if (ModelTextureView::List* list = ViewList()) ModelTextureView::Destroy(*list, view);
  view_ = nullptr;
}

void ShadowTextureController::Process(Creature*, float step) {
  if (ModelTextureView* view = view_.get()) view->SetActive(false);
  blendTime_ = blendTime_ + step;
}

void ShadowTextureController::SetStrength(float value) {
  strength_ = value;
  if (ModelTextureView* view = view_.get()) view->SetValueB(value);
}

void ShadowTextureController::SetDistances(float d, float f) {
  maxDistanceSquared_ = d * d;
  fadeStart_ = f * d;
  fadeLength_ = d - f * d;
}

bool ShadowTextureController::CullAndFade(const Vector3& position) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return true;
  return CullAndFadeFrom(device->GetViewState().GetCameraPosition(), position);
}

bool ShadowTextureController::CullAndFadeFrom(const Vector3& camera, const Vector3& position) {
  const float vx = camera.x - position.x, vy = camera.y - position.y, vz = camera.z - position.z;
  if (vz < 0.0f) return true;  // the camera is below the creature
  const float q = vx * vx + vy * vy + vz * vz;
  if (q > maxDistanceSquared_) return true;
  float value = strength_;
  if (q > fadeStart_ * fadeStart_) value = (1.0f - (std::sqrt(q) - fadeStart_) / fadeLength_) * strength_;
  if (ModelTextureView* view = view_.get()) view->SetValueB(value);
  return false;
}

void ShadowTextureController::UpdateEye(Creature* creature) {
  if (creature == nullptr) return;
  const Vector4& p = creature->GetPosition();
  const auto* lighting = dynamic_cast<const CreatureLighting*>(creature->GetComponent(kComponentLighting));
  SceneLight* light = lighting ? lighting->GetDominantLight() : nullptr;
  if ((flags_ & (kFollowLight | kFollowLightWithin)) == 0 || light == nullptr) {
    eye_ = Vector4(p.x + eyeOffset_.x, p.y + eyeOffset_.y, p.z + eyeOffset_.z, 1.0f);
  } else {
    if (light != heldLight_.Get()) {
      blendTime_ = 0.0f;
      heldLight_ = light;
    }
    const float eyeZ = p.z + eyeOffset_.z;
    Vector4 target(p.x + eyeOffset_.x, p.y + eyeOffset_.y, eyeZ, 1.0f);
    const auto* positional = dynamic_cast<const ScenePositionalLight*>(light);
    if (light->GetKind() != SceneLight::kDirectional && positional != nullptr) {
      const Vector3& l = positional->GetPosition();
      target = Vector4(l.x, l.y, std::fmax(l.z, eyeZ), 1.0f);
      if ((flags_ & kFollowLightWithin) != 0) {
        const float dx = target.x - p.x, dy = target.y - p.y;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > eyeOffset_.x) {
          const float k = eyeOffset_.x / r;
          target = Vector4(p.x + dx * k, p.y + dy * k, eyeZ, 1.0f);
        } else if (r > 0.001f) {
          target = Vector4(p.x + dx, p.y + dy, eyeZ, 1.0f);
        } else {
          target = Vector4(p.x, p.y, eyeZ, 1.0f);
        }
      }
    }
    if (blendTime_ < 1.0f) {
      eye_ = Vector4(eye_.x + (target.x - eye_.x) * blendTime_, eye_.y + (target.y - eye_.y) * blendTime_,
                     eye_.z + (target.z - eye_.z) * blendTime_, 1.0f);
    } else {
      eye_ = target;
    }
  }
  if (ModelTextureView* view = view_.get()) view->Aim(Vector3(eye_.x, eye_.y, eye_.z));
}

namespace {

// The matrices an instance's first render instance is drawn with, and how
// many: the skeleton's (bones brought up to date), the bone-matrix buffer,
// or the instance's transform. copies, when given, receives copies of the
// transform for a render object of two or more bones that has neither.
const Matrix* MatricesOf(ModelSetInst& instance, Matrix* copies, int32_t& count) {
  const int32_t bones = BoneCount(instance);
  if (bones > 0) {
    if (AnimationInst* skeleton = instance.GetSkeletonInstance()) {
      skeleton->EvaluateAllBones();
      count = skeleton->GetSkeleton().GetBoneCount();
      return skeleton->GetMatrices();
    }
    if (Matrix* buffer = instance.GetBoneMatrixBuffer()) {
      count = instance.GetBoneMatrixCount();
      return buffer;
    }
  }
  const Matrix* transform = instance.GetTransform();
  count = 1;
  if (copies == nullptr || bones < 2 || transform == nullptr) return transform;
  const int32_t n = bones < GroupShadowTextureController::kMaxTransformCopies
                        ? bones
                        : GroupShadowTextureController::kMaxTransformCopies;
  for (int32_t i = 0; i < n; ++i) copies[i] = *transform;
  count = n;
  return copies;
}

}  // namespace

CreatureShadowTextureController::CreatureShadowTextureController(Creature* creature)
    : ShadowTextureController(kCreatureTexture), creature_(creature) {
  if (ModelTextureView::List* list = ViewList())
    view_ = ModelTextureView::Create(*list, creature ? creature->GetRenderInstance(0) : nullptr, kViewSide,
                                     kViewSide);
}

void CreatureShadowTextureController::Draw(Creature* creature) {
  ModelTextureView* view = view_.get();
  if (!IsEnabled() || view == nullptr || creature == nullptr) return;
  const Vector4& p = creature->GetPosition();
  if (CullAndFade(Vector3(p.x, p.y, p.z))) return;
  view->SetActive(true);
  int32_t count = 0;
  const Matrix* matrices = MatricesOf(*creature, nullptr, count);
  view->SetObjectMatrix(0, matrices, count);
  UpdateEye(creature);
}

GroupShadowTextureController::GroupShadowTextureController(Creature* creature)
    : ShadowTextureController(kGroupTexture) {
  instances_.Add(creature);
}

GroupShadowTextureController::~GroupShadowTextureController() {
  for (Matrix* copies : copies_) ModelSetInst::FreeBoneMatrices(copies);
}

void GroupShadowTextureController::Process(Creature* creature, float step) {
  if (view_.get() != nullptr) ShadowTextureController::Process(creature, step);
}

void GroupShadowTextureController::Draw(Creature* creature) {
  ModelTextureView* view = view_.get();
  if (!IsEnabled() || view == nullptr || creature == nullptr) return;
  const Vector4& p = creature->GetPosition();
  if (CullAndFade(Vector3(p.x, p.y, p.z))) return;
  view->SetActive(true);
  if (copies_.GetCount() < instances_.GetCount()) copies_.Resize(instances_.GetCount(), nullptr);
  for (int32_t i = 0; i < instances_.GetCount() && i < copies_.GetCount(); ++i) {
    ModelSetInst* instance = instances_[i];
    if (instance == nullptr) continue;
    if (copies_[i] == nullptr && BoneCount(*instance) >= 2)
      copies_[i] = ModelSetInst::AllocBoneMatrices(kMaxTransformCopies);
    int32_t count = 0;
    const Matrix* matrices = MatricesOf(*instance, copies_[i], count);
    view->SetObjectMatrix(i, matrices, count);
  }
  UpdateEye(creature);
}

void GroupShadowTextureController::AddModelSetInst(ModelSetInst* instance) {
  ModelTextureView* view = view_.get();
  if (view == nullptr) {
    instances_.Add(instance);
    return;
  }
  RenderInstance* object = instance ? instance->GetRenderInstance(0) : nullptr;
  for (int32_t i = 0; i < instances_.GetCount(); ++i) {
    if (instances_[i] != nullptr) continue;
    instances_[i] = instance;
    view->SetObject(object, i);
    return;
  }
  instances_.Add(instance);
  view->SetObject(object, -1);
}

void GroupShadowTextureController::BuildView() {
  ModelTextureView::List* list = ViewList();
  if (view_.get() != nullptr || list == nullptr) return;
  Array<RenderInstance*> objects{kMemCreature};
  for (ModelSetInst* instance : instances_) objects.Add(instance ? instance->GetRenderInstance(0) : nullptr);
  view_ = ModelTextureView::CreateForObjects(*list, objects, kViewSide, kViewSide);
}

// ---------------------------------------------------------------------------
// Installation

namespace {

template <class T>
ShadowTextureController* Install(Creature* creature, const ShadowTextureSettings* settings) {
  if (creature == nullptr) return nullptr;
  auto* controller = new T(creature);
  if (controller == nullptr) return nullptr;
  if (settings != nullptr) {
    controller->SetDistances(settings->maxDistance, settings->fadeStart);
    controller->SetStrength(settings->strength);
  }
  creature->SetController(controller);
  return controller;
}

GroupShadowTextureController* GroupOf(Creature* creature) {
  if (creature == nullptr || (creature->GetStateWord() & Creature::kHasController) == 0) return nullptr;
  return dynamic_cast<GroupShadowTextureController*>(creature->GetController());
}

}  // namespace

ShadowTextureController* CreateCreatureShadowTexture(Creature* creature, const ShadowTextureSettings* settings) {
  return Install<CreatureShadowTextureController>(creature, settings);
}

ShadowTextureController* CreateGroupShadowTexture(Creature* creature, const ShadowTextureSettings* settings) {
  return Install<GroupShadowTextureController>(creature, settings);
}

void AddToCreatureShadowGroup(Creature* creature, ModelSetInst* instance) {
  if (GroupShadowTextureController* group = GroupOf(creature)) group->AddModelSetInst(instance);
}

void BuildCreatureShadowGroupView(Creature* creature) {
  if (GroupShadowTextureController* group = GroupOf(creature)) group->BuildView();
}

}  // namespace vrk
