#include "world/creatures/HighlightBehaviors.h"

#include <cmath>

#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "collision/WorldSweep.h"
#include "collision/ProbeAccelerator.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "render/textures/PixmapManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureCellProxy.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"

namespace vrk {

namespace {

const Symbol& ProcessHook() {
  static const Symbol s("process_msg");
  return s;
}

const Symbol& DrawHook() {
  static const Symbol s("draw_msg");
  return s;
}

// The first (extra pass) and second (extra pass only) highlight modes of
// part 0's render instance, on every material.
void SwitchOnHighlight(Creature& creature, bool both) {
  RenderInstance* instance = creature.GetRenderInstance(0);
  if (instance == nullptr) return;
  instance->SetMaterialExtraPass(-1, true, 0);
  if (both) instance->SetMaterialExtraPassOnly(-1, true, 0);
}

// Places the creature where the active camera creature is.
void FollowCamera(Creature& creature) {
  if (const Creature* camera = GetActiveCameraCreature()) creature.SetMatrix(camera->GetMatrixOrDefault());
}

// A 0-1 colour channel as a byte; values from the class data outside the
// range (or not numbers) are held to it.
uint32_t ColourByte(float v) {
  const float x = v * 255.0f;
  if (!(x > 0.0f)) return 0;
  return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
}

uint32_t PackColour(float r, float g, float b) { return ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b); }

void SetAlpha(QuadVertex* vertices, uint32_t alpha) {
  for (int i = 0; i < 4; ++i) vertices[i].colour = (vertices[i].colour & 0x00FFFFFFu) | alpha << 24;
}

void SetVertex(QuadVertex& v, float x, float y, float z, float u, float t, uint32_t colour) {
  v = QuadVertex{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.u = u;
  v.v = t;
  v.colour = colour;
}

// A texture by path from the pixmap manager, held counted; null without a
// path, a manager or any pixmap.
Pixmap* FindTexture(const char* path) {
  PixmapManager* manager = PixmapManager::Get();
  if (manager == nullptr || path == nullptr || path[0] == '\0') return nullptr;
  return manager->GetTexture(path);
}

Texture* TextureOf(const Pixmap* pixmap) { return pixmap ? pixmap->GetTexture() : nullptr; }

PS2RenderDevice* Renderer(const CreatureMessage& message) { return message.Payload<PS2RenderDevice>(); }

template <class T>
Behavior* Make(Creature*) {
  return new T;
}

}  // namespace

// ---------------------------------------------------------------------------
// Highlights

void HighlighterBehavior::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  SwitchOnHighlight(*owner, true);
  owner->DisableMessageHook(ProcessHook());
}

void DrawnHighlightBehavior::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(ProcessHook());
  owner->EnableMessageHook(DrawHook());
}

void CameraHighlightBehavior::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  // The cell proxy draws every creature linked into a drawn cell without a
  // cull test of its own, so the model is drawn wherever the camera goes.
  SwitchOnHighlight(*owner, false);
  owner->EnableMessageHook(DrawHook());
  FollowCamera(*owner);
  owner->DisableMessageHook(ProcessHook());
}

bool CameraHighlightBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() == kMsgDraw)
    if (Creature* owner = GetOwner()) FollowCamera(*owner);
  return false;
}

void HighlightHelper::Initialise(const void*) {
  if (Creature* owner = GetOwner()) owner->DisableMessageHook(ProcessHook());
}

// ---------------------------------------------------------------------------
// Lens flares

LensFlareBehavior::~LensFlareBehavior() { Shutdown(); }

String LensFlareBehavior::GetTypeName() const { return String("lightlensflare"); }

void LensFlareBehavior::Initialise(const void*) {
  Setup(static_cast<const LensFlareRecord*>(GetClassData()));
}

void LensFlareBehavior::Setup(const LensFlareRecord* record) {
  state_ = kHidden;
  record_ = record;
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (record == nullptr) {
    ReportError("lens flare %s: its class has no flare record; it stays hidden\n", owner->GetName().GetText());
    return;
  }
  DisableObjectCollision(owner);
  owner->ClearForceProcessFrameDt();
  texture_ = FindTexture(CheckedText(record->texturePath, GetClassDataExtent(), "lightlensflare"));
  // Flares placed together test on different frames.
  timer_ = 0.2f + 0.6f * RandomFloat(0.0f, 1.0f);
  owner->EnableMessageHook(DrawHook());
  owner->EnableMessageHook(ProcessHook());

  const uint32_t colour = PackColour(record->red, record->green, record->blue);
  const float w = record->width * 0.5f, h = record->height * 0.5f;
  // The quad lies in the local y-z plane, facing along x.
  SetVertex(vertices_[0], 0.0f, -w, h, 0.0f, 0.0f, colour);
  SetVertex(vertices_[1], 0.0f, w, h, 1.0f, 0.0f, colour);
  SetVertex(vertices_[2], 0.0f, w, -h, 1.0f, 1.0f, colour);
  SetVertex(vertices_[3], 0.0f, -w, -h, 0.0f, 1.0f, colour);
  for (int i = 0; i < 4; ++i) corners_[i] = Vector4(vertices_[i].x, vertices_[i].y, vertices_[i].z, 0.0f);
  drawMode_ = record->blend == 1 ? kModeAdditive : kModeBlended;

  if (probe_.get() == nullptr) probe_ = CreateProbeAccelerator(Symbol("LensFlare"));
  if (CreatureCellProxy* proxy = owner->GetCellProxy())
    proxy->SetBounds(proxy->GetCentre(), std::fmax(record->width, record->height));
  home_ = owner->GetPosition();
}

void LensFlareBehavior::Shutdown() {
  texture_.Reset();
  DestroyProbeAccelerator(probe_.get());
  probe_ = nullptr;
}

bool LensFlareBehavior::HandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgProcess:
      Process(message.GetStep());
      return true;
    case kMsgDraw:
      if (state_ != kHidden)
        if (PS2RenderDevice* device = Renderer(message)) DrawFlare(*device);
      return true;
    default:
      return false;
  }
}

void LensFlareBehavior::Process(float dt) {
  Creature* owner = GetOwner();
  if (owner == nullptr || record_ == nullptr) return;
  timer_ = timer_ - dt;
  if (record_->sky != 0)
    if (const Creature* camera = GetActiveCameraCreature()) {
      const Vector4& c = camera->GetPosition();
      owner->SetPosition(Vector4(c.x + home_.x, c.y + home_.y, c.z + home_.z, c.w));
    }
  Evaluate();
}

void LensFlareBehavior::Evaluate() {
  for (;;) {
    switch (state_) {
      case kHidden:
      case kVisible: {
        if (timer_ > 0.0f) return;
        const bool blocked = IsBlocked();
        if (state_ == kVisible && blocked) {
          state_ = kFadingOut;
          timer_ = record_->fadeOutTime;
          continue;
        }
        if (state_ == kHidden && !blocked) {
          state_ = kFadingIn;
          timer_ = record_->fadeInTime;
          continue;
        }
        timer_ = record_->recheckInterval;
        return;
      }
      case kFadingIn:
        if (timer_ <= 0.0f) {
          brightness_ = 1.0f;
          timer_ = record_->recheckInterval;
          state_ = kVisible;
        } else {
          brightness_ = 1.0f - timer_ / record_->fadeInTime;
        }
        UpdateAlpha();
        return;
      case kFadingOut:
        if (timer_ <= 0.0f) {
          brightness_ = 1.0f;
          timer_ = record_->recheckInterval;
          state_ = kHidden;
        } else {
          brightness_ = timer_ / record_->fadeOutTime;
        }
        UpdateAlpha();
        return;
      default:
        return;
    }
  }
}

// The segment from the flare to the camera creature against the world, the
// player aside; without a camera creature nothing can see the flare.
bool LensFlareBehavior::IsBlocked() const {
  const Creature* camera = GetActiveCameraCreature();
  const Creature* owner = GetOwner();
  if (camera == nullptr || owner == nullptr) return true;
  const Vector4& p = owner->GetPosition();
  const Vector4& c = camera->GetPosition();
  const Vector3 from(p.x, p.y, p.z);
  Vector3 to(c.x, c.y, c.z);
  const Creature* player = GetPlayerCreature();
  return CollideLineSegmentAndWorld(from, to, player, probe_.get(), nullptr, kBlockMask, kBlockFlags);
}

void LensFlareBehavior::UpdateAlpha() { SetAlpha(vertices_, ColourByte(brightness_)); }

void LensFlareBehavior::DrawFlare(PS2RenderDevice& device) {
  const Creature* owner = GetOwner();
  const Creature* camera = GetActiveCameraCreature();
  if (owner == nullptr || camera == nullptr) return;
  const Vector4& o = camera->GetOrientation();
  Matrix r;
  Matrix::FromEuler(r, Vector3(o.x, o.y, o.z));
  const Vector4& p = owner->GetPosition();
  for (int i = 0; i < 4; ++i) {
    Vector3 v;
    Matrix::RotateVector(v, r, Vector3(corners_[i].x, corners_[i].y, corners_[i].z));
    vertices_[i].x = v.x + p.x;
    vertices_[i].y = v.y + p.y;
    vertices_[i].z = v.z + p.z;
  }
  DrawWorldQuads(device, TextureOf(texture_.Get()), vertices_, 1, drawMode_, kSortDepth);
}

// ---------------------------------------------------------------------------
// The sun

SunLensFlareBehavior::~SunLensFlareBehavior() { glareTexture_.Reset(); }

String SunLensFlareBehavior::GetTypeName() const { return String("sunlensflare"); }

void SunLensFlareBehavior::Initialise(const void*) {
  sun_ = static_cast<const SunLensFlareRecord*>(GetClassData());
  glareTexture_ = sun_ ? FindTexture(CheckedText(sun_->glareTexturePath, GetClassDataExtent(), "sunlensflare")) : nullptr;
  Setup(sun_ ? &sun_->flare : nullptr);
  Creature* owner = GetOwner();
  if (sun_ == nullptr || owner == nullptr) return;
  // A full-screen quad in fractions of the view.
  const uint32_t colour = PackColour(sun_->glareRed, sun_->glareGreen, sun_->glareBlue);
  SetVertex(glare_[0], 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, colour);
  SetVertex(glare_[1], 1.0f, 0.0f, 5.0f, 1.0f, 0.0f, colour);
  SetVertex(glare_[2], 1.0f, 1.0f, 5.0f, 1.0f, 1.0f, colour);
  SetVertex(glare_[3], 0.0f, 1.0f, 5.0f, 0.0f, 1.0f, colour);
  owner->ForceProcessFrameDt();
}

float SunLensFlareBehavior::GlareStrength(float f) const {
  if (sun_ == nullptr) return 0.0f;
  const float glare = GetBrightness() * f * f * sun_->glareScale;
  return glare > 1.0f ? 1.0f : glare;
}

bool SunLensFlareBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgDraw) return LensFlareBehavior::HandleMessage(message);
  PS2RenderDevice* device = Renderer(message);
  const Creature* owner = GetOwner();
  const Creature* camera = GetActiveCameraCreature();
  if (GetState() == kHidden || device == nullptr || owner == nullptr || camera == nullptr || sun_ == nullptr)
    return true;
  const Vector4& p = owner->GetPosition();
  const Vector4& c = camera->GetPosition();
  float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length > 0.0f) {
    dx = dx / length;
    dy = dy / length;
    dz = dz / length;
  }
  const Vector4& o = camera->GetOrientation();
  Matrix r;
  Matrix::FromEuler(r, Vector3(o.x, o.y, o.z));
  const float f = dx * r.m[0][0] + dy * r.m[0][1] + dz * r.m[0][2];
  if (f < 0.0f) return true;  // behind the camera
  DrawFlare(*device);
  const float glare = GlareStrength(f);
  if (glare > 0.0f) {
    SetAlpha(glare_, ColourByte(glare));
    DrawScreenQuads(*device, TextureOf(glareTexture_.Get()), glare_, 1,
                    f > sun_->glareThreshold ? kGlareBrightMode : kGlareMode, 0.0f);
  }
  return true;
}

int RegisterLensFlareBehaviors() {
  BehaviorRegistry* registry = BehaviorRegistry::Get();
  return RegisterBehaviorFactory(registry, Symbol("lightlensflare"), &Make<LensFlareBehavior>) +
         RegisterBehaviorFactory(registry, Symbol("sunlensflare"), &Make<SunLensFlareBehavior>);
}

}  // namespace vrk
