#include "game/biomods/ForceField.h"

#include <algorithm>
#include <cmath>

#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "ui/HUDTargets.h"
#include "world/environment/VisionMode.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

constexpr float kSizeMin = 0.5f, kSizeMax = 2.0f;
constexpr float kRippleLife = 2.0f;
constexpr float kFullStrength = 50.0f;
constexpr float kPhaseRate = 2.0f;
constexpr float kWaveFrequency = 3.2f, kWaveAmplitude = 0.1f;
// The HUD projector's screen, in pixels.
constexpr float kScreenWidth = 640.0f, kScreenHeight = 480.0f;

float Triangle(float x) {
  const float a = std::fabs(x);
  return std::fabs(a - std::floor(a) - 0.5f) * 4.0f - 1.0f;
}

void SetForceFieldGroup(bool on) {
  if (vrk::VisionMode* view = vrk::VisionMode::Get()) view->SetLayerD(on);
}

int32_t RippleVertex(float x, float y, float, float* u, float* v, float*, float* rgba) {
  RippleGridPoint(GetShieldRipples(), x, y, *u, *v);
  for (int i = 0; i < 4; ++i) rgba[i] = 1.0f;
  return 0;
}

const ScreenDistortion kRippleDistortion{&RippleVertex};

}  // namespace

const ScreenDistortion& RippleDistortion() { return kRippleDistortion; }

ShieldRipple* GetShieldRipples() {
  static ShieldRipple ripples[kShieldRippleCount];
  return ripples;
}

void ProjectToScreen(const vrk::Vector3& point, float& u, float& v) {
  float x = 0.0f, y = 0.0f;
  const HUDProjector* projector = HUDProjector::Get();
  if (projector == nullptr || !projector->Project(point, x, y)) {
    u = v = 0.0f;
    return;
  }
  u = x / kScreenWidth;
  v = y / kScreenHeight;
}

void AgeRipple(ShieldRipple& r, float dt) {
  r.life -= dt;
  if (r.life <= 0.0f) {
    r.alive = 0;
    return;
  }
  r.phase = r.life * kPhaseRate;
  ProjectToScreen(r.position, r.screenU, r.screenV);
  r.radius = (r.size - kSizeMin) / (kSizeMax - kSizeMin) * (r.life / kRippleLife);
  r.radiusSquared = r.radius * r.radius;
}

void RippleGridPoint(const ShieldRipple* ripples, float u, float v, float& outU, float& outV) {
  outU = u;
  outV = v;
  for (int i = 0; i < kShieldRippleCount; ++i) {
    const ShieldRipple& r = ripples[i];
    if (!r.alive) continue;
    const float du = u - r.screenU, dv = v - r.screenV;
    const float q = du * du + dv * dv;
    if (!(q < r.radiusSquared) || !(q > 0.001f)) continue;
    const float d = std::sqrt(q);
    const float f = d / r.radius;
    const float w = Triangle(f * kWaveFrequency + r.phase);
    const float k = (1.0f - f) * kWaveAmplitude * w / d;
    outU += k * du;
    outV += k * dv;
  }
}

void ForceField::StartRipple(const vrk::Vector3& position, float strength) {
  ShieldRipple* ripples = GetShieldRipples();
  ShieldRipple* chosen = nullptr;
  for (int i = 0; i < kShieldRippleCount && chosen == nullptr; ++i) {
    if (!ripples[i].alive) chosen = &ripples[i];
  }
  if (chosen == nullptr) {
    float least = 100.0f;
    for (int i = 0; i < kShieldRippleCount; ++i) {
      if (ripples[i].life < least) {
        least = ripples[i].life;
        chosen = &ripples[i];
      }
    }
  }
  // Every ripple has more than the starting minimum left: the first one.
  if (chosen == nullptr) chosen = &ripples[0];
  chosen->position = position;
  ProjectToScreen(position, chosen->screenU, chosen->screenV);
  chosen->alive = 1;
  const float s = std::isfinite(strength) ? std::clamp(strength / kFullStrength, 0.0f, 1.0f) : 0.0f;
  chosen->radius = s;
  chosen->radiusSquared = s * s;
  chosen->size = kSizeMin + s * (kSizeMax - kSizeMin);
  chosen->life = kRippleLife;
  chosen->phase = 0.0f;
}

ForceField::ForceField(const PlayerTune* t, PlayerData* d, vrk::Creature* c) : Biomod(t, d, c, T::kForceFieldCost) {
  sequence_.Read(t, T::kForceFieldSequence);
}

// A field destroyed while on takes its distortion off the scene.
ForceField::~ForceField() { RemoveScreenDistortion(drawSlot); }

vrk::Symbol ForceField::GetName() const { return vrk::Symbol("ForceField"); }

void ForceField::OnActiveChanged(bool on, const PlayerTune*, bool releaseLoop, bool silent, bool unchanged) {
  if (on) {
    ShieldRipple* ripples = GetShieldRipples();
    for (int i = 0; i < kShieldRippleCount; ++i) ripples[i].alive = 0;
    if (drawSlot < 0) drawSlot = AddScreenDistortion(kRippleDistortion);
    sequence_.Start();
  } else {
    sequence_.Stop();
    RemoveScreenDistortion(drawSlot);
  }
  SwitchSounds(on, releaseLoop, silent, unchanged, T::kForceFieldSounds);
  SetForceFieldGroup(on);
}

void ForceField::Update(const PlayerTune*, PlayerData*, vrk::Creature*, float dt) {
  ShieldRipple* ripples = GetShieldRipples();
  for (int i = 0; i < kShieldRippleCount; ++i) {
    if (ripples[i].alive) AgeRipple(ripples[i], dt);
  }
}

bool ForceField::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_shield"), 2);
}

}  // namespace game
