#include "cinematics/CameraManager.h"

#include <cmath>

#include "cinematics/CameraShake.h"
#include "cinematics/CameraSystem.h"
#include "cinematics/FlythroughCamera.h"
#include "foundation/Alloc.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "render/device/CameraView.h"
#include "render/effects/EffectManager.h"
#include "vrkSound/SoundListener.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldView.h"

namespace vrk {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Half the 75 degrees of the reference lens: models keep their detail at it.
constexpr float kReferenceHalfAngle = 0.6544985f;
// The fly cameras' place before their saved frame is applied.
const Vector3 kFlyStart(-200.0f, -40.0f, 150.0f);
const Vector3 kFlyStartAngles(0.0f, 0.4712389f, 0.0f);
// Where the main view looks from without a camera.
const Vector3 kNoCameraEye(-200.0f, 0.0f, 50.0f);
const Vector3 kNoCameraUp(0.0f, 0.0f, 100.0f);
constexpr float kScreenWidth = 640.0f;
constexpr float kScreenHeight = 480.0f;

CameraView* MakeView() {
  return new (kMemVrkRender) CameraView(CameraManager::kFieldOfView, CameraManager::kAspect, CameraManager::kNear,
                                        CameraManager::kFar);
}

// A creature of the fly camera's class, or null when the class is not
// loaded (the loader has reported the data that lacks it; the view then
// looks from its fixed place).
Creature* MakeFlyCamera(const char* name) {
  CreatureFactoryType* type = CreatureFactoryType::Get();
  CreatureFactory* factory = type ? type->FindFactory(Symbol(CameraManager::kFlyCameraName)) : nullptr;
  if (factory == nullptr) return nullptr;
  BirthParams params;
  params.factory = factory;
  params.position = kFlyStart;
  params.orientation = kFlyStartAngles;
  params.name = String(name);
  return BirthCreature(params);
}

Vector3 Point3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

}  // namespace

void FrameToCameraAngles(const Matrix& frame, Vector3& position, Vector3& angles) {
  // The view's frame is B * R with B the fixed turn (view x to engine -y,
  // view y to engine z, view z to engine -x), so R's rows are -z, -x and y
  // of the frame.
  Matrix r = Matrix::kIdentity;
  for (int j = 0; j < 3; ++j) {
    r.m[0][j] = -frame.m[2][j];
    r.m[1][j] = -frame.m[0][j];
    r.m[2][j] = frame.m[1][j];
  }
  Matrix::GetEulerAngles(angles, r);
  position = Vector3(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
}

void* CameraManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void CameraManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

CameraManager::CameraManager()
    : mainView_(MakeView()), scene_(Scene::Get()), secondView_(MakeView()) {
  if (Creature* fly = MakeFlyCamera(kFlyCameraName)) flyCamera_ = fly->GetWeakRef();
  if (Creature* debug = MakeFlyCamera(kDebugFlyCameraName)) debugFlyCamera_ = debug->GetWeakRef();
  current_ = flyCamera_;
  currentIndex_ = kFlyCamera;
  SendInput(GetFlyCamera(), 1);
  // The listener lives in the sound instances' category.
  if (void* p = Alloc::s_defAllocator->Alloc(sizeof(SoundListener), kMemSoundInst)) listener_ = ::new (p) SoundListener();
}

CameraManager::~CameraManager() {
  if (listener_ != nullptr) {
    listener_->~SoundListener();
    Alloc::s_defAllocator->Free(listener_);
  }
  current_.Reset();
  for (WeakRef* camera : {&flyCamera_, &debugFlyCamera_}) {
    delete camera->Get<Creature>();
    camera->Reset();
  }
}

CameraManager* CameraManager::Get() {
  const CameraSystem* system = CameraSystem::Get();
  return system ? system->GetManager() : nullptr;
}

Creature* CameraManager::GetCurrentCamera() const { return current_.Get<Creature>(); }
Creature* CameraManager::GetFlyCamera() const { return flyCamera_.Get<Creature>(); }
Creature* CameraManager::GetDebugFlyCamera() const { return debugFlyCamera_.Get<Creature>(); }

void CameraManager::SendInput(Creature* camera, uint8_t on) {
  if (camera == nullptr) return;
  CameraInputPayload payload{on};
  camera->SendMessage(CreatureMessage(kMsgCameraInput, CreatureMessage::kModeTargeted, &payload));
}

Creature* CameraManager::GetPlayerCamera() const { return playerCamera_.Get<Creature>(); }

void CameraManager::SetPlayerCamera(Creature* camera) {
  playerCamera_ = camera != nullptr ? camera->GetWeakRef() : WeakRef();
  if (currentIndex_ == kFlyCamera) SelectCamera(kFlyCamera);
}

Creature* CameraManager::GetCamera(int32_t index) {
  switch (index) {
    case 0:
      if (Creature* player = GetPlayerCamera()) return player;
      return GetFlyCamera();
    case 2:
      return GetFlyCamera();
    case kCinematicCamera:
      return cameraSlot4_.Get<Creature>();
    default:
      return nullptr;
  }
}

void CameraManager::SetCameraSlot4(Creature* camera) {
  cameraSlot4_ = camera != nullptr ? camera->GetWeakRef() : WeakRef();
}

uint8_t CameraManager::SelectCamera(int32_t index) {
  if (index < 0) return 0;
  currentIndex_ = index;
  Creature* camera = GetCamera(index);
  if (camera == nullptr) {
    currentIndex_ = kFlyCamera;
    camera = GetCamera(kFlyCamera);
  }
  current_ = camera ? camera->GetWeakRef() : WeakRef();
  // The pad flies the fly camera only while it is the view.
  if (currentIndex_ == kFlyCamera && camera == GetFlyCamera()) {
    SendInput(GetDebugFlyCamera(), 0);
    SendInput(GetFlyCamera(), 1);
  } else {
    SendInput(GetFlyCamera(), 0);
    SendInput(GetDebugFlyCamera(), 0);
  }
  return 1;
}

void CameraManager::Update(float) {
  CameraView* view = mainView_.Get();
  if (view == nullptr) return;
  if (Creature* camera = GetCurrentCamera()) {
    const Vector4& position = camera->GetPosition();
    const Vector4& orientation = camera->GetOrientation();
    Vector3 angles(orientation.x, orientation.y, orientation.z);
    Matrix m;
    Matrix::FromEuler(m, angles);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    m.m[3][3] = 1.0f;
    // The player's cameras carry channel 0's shake, the cinematic camera
    // channel 2's; the fly camera is never shaken.
    const bool player = currentIndex_ == kPlayerCamera || (camera == GetPlayerCamera() && camera != nullptr);
    const int32_t channel = player ? 0 : currentIndex_ == kCinematicCamera ? 2 : -1;
    if (const CameraShakeManager* shake = CameraShakeManager::Get(); shake != nullptr && channel >= 0) {
      const Vector3& offset = shake->GetOffset(channel);
      angles.x += offset.x;
      angles.y += offset.y;
      angles.z += offset.z;
    }
    view->SetPositionAndAngles(Point3(position), angles);
    CameraFieldOfViewPayload fov;
    const bool answered =
        camera->SendMessage(CreatureMessage(kMsgCameraGetFieldOfView, CreatureMessage::kModeTargeted, &fov));
    fieldOfView_ = (answered ? fov.degrees : CameraSystem::GetDefaultFieldOfView()) * kDegreesToRadians;
    view->SetFieldOfView(fieldOfView_);
    if (EffectManager* effects = EffectManager::Get())
      effects->FollowCamera(m, console::ToAddr(camera->GetCell()));
  } else {
    view->SetLookAt(kNoCameraEye, Vector3::kZero, kNoCameraUp);
  }
  // The listener turns with the view's heading only.
  if (listener_ != nullptr) {
    const Matrix& frame = view->GetFrame();
    Matrix transform;
    Matrix::FromEuler(transform, Vector3(0.0f, 0.0f, CAtan2(-frame.m[2][1], -frame.m[2][0])));
    transform.m[3][0] = frame.m[3][0];
    transform.m[3][1] = frame.m[3][1];
    transform.m[3][2] = frame.m[3][2];
    listener_->SetTransform(transform);
  }
}

void CameraManager::Draw(PS2RenderDevice*) {
  g_modelLodScale = CTan(fieldOfView_ / 2.0f) / CTan(kReferenceHalfAngle);
  if (const CameraView* view = mainView_.Get()) DrawWorldView(nullptr, view, scene_, nullptr, nullptr, nullptr);
}

uint8_t CameraManager::ProjectToScreen(const Vector3& point, float& u, float& v) const {
  const CameraView* view = mainView_.Get();
  if (view == nullptr) return 0;
  Matrix inverse, projection;
  Matrix::InverseRigid(view->GetFrame(), inverse);
  Vector3 local;
  Matrix::TransformPoint(local, inverse, point);
  Matrix::SetPerspective(projection, view->GetFieldOfView(), view->GetAspect(), view->GetNear(), view->GetFar());
  Vector4 c;
  Matrix::TransformVector4(c, projection, Vector4(local.x, local.y, local.z, 1.0f));
  if (c.w == 0.0f) return 0;
  if (c.z < 0.0001f) return 0;  // behind the camera, or nearer than its near plane
  // The perspective division is by w, the point's distance along the view.
  u = 0.5f + 0.5f * c.x / c.w;
  v = 0.5f - 0.5f * c.y / c.w;
  return 1;
}

uint8_t CameraManager::ProjectToScreenPixels(const Vector3& point, float& x, float& y) const {
  float u = 0.0f, v = 0.0f;
  if (!ProjectToScreen(point, u, v)) return 0;
  x = u * kScreenWidth;
  y = v * kScreenHeight;
  return 1;
}

// ---- registration and the application's calls ----

int RegisterCameraBehaviors() {
  BehaviorRegistry* registry = BehaviorRegistry::Get();
  return RegisterBehaviorFactory(registry, Symbol(FlythroughCamera::kTypeName), &MakeFlythroughCamera) +
         RegisterBehaviorFactory(registry, Symbol(CinematicCamera::kTypeName), &MakeCinematicCamera);
}

void CreateCameraManager() {
  if (CameraSystem* system = CreateCameraSystem()) system->SetManager(new CameraManager());
  InitCameraShake();
}

void DestroyCameraManager() {
  ShutdownCameraShake();
  DestroyCameraSystem();
}

}  // namespace vrk
