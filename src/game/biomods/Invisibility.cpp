#include "game/biomods/Invisibility.h"

#include <algorithm>
#include <cmath>

#include "game/objects/GameMessages.h"
#include "game/objects/TeamTint.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "collision/CollisionRegistration.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

constexpr float kLookAhead = 50.0f;
constexpr float kCentreGain = 0.1f;
constexpr float kCentreMin = 0.1f, kCentreMax = 0.9f;
constexpr float kDepthLimit = 1.0f;
constexpr float kStrengthGain = 0.05f;
constexpr float kMinStrength = 0.1f;
constexpr float kWaveAmplitude = 0.5f, kWaveTime = 20.0f, kWaveDistance = 40.0f, kHoleRadius = 0.3f;
// The collision category bit the cloak takes off the body.
constexpr uint32_t kSeenCategory = 8;

void SetBodyCategoryBit(vrk::Creature* player, bool set) {
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(player, category, mask);
  category = set ? (category | kSeenCategory) : (category & ~kSeenCategory);
  vrk::SetObjectCollisionFlags(player, category, mask, 0);
}

void SetModelLook(vrk::Creature* creature, uint8_t partsFlag, const vrk::Vector4& colour) {
  vrk::ModelSetInst* model = vrk::GetModelSetInst(creature);
  if (model == nullptr) return;
  model->SetPartsFlag(partsFlag);
  model->SetRenderAnimColor(-1, colour, 1);
}

int32_t CloakVertex(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  CloakGridPoint(GetCloakState(), x, y, t, *u, *v);
  *extra = 1.0f;
  for (int i = 0; i < 4; ++i) rgba[i] = 1.0f;
  return 0;
}

const ScreenDistortion kCloakDistortion{&CloakVertex};

}  // namespace

const ScreenDistortion& CloakDistortion() { return kCloakDistortion; }

CloakState& GetCloakState() {
  static CloakState cloak;
  return cloak;
}

void TrackCloak(CloakState& cloak, const vrk::Vector3& position, float yaw) {
  vrk::Vector3 ahead(kLookAhead, 0.0f, 0.0f), x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
  vrk::Vector3::RotateZ(ahead, yaw);
  vrk::Vector3::RotateZ(x, yaw);
  vrk::Vector3::RotateZ(y, yaw);
  const vrk::Vector3 p(position.x + ahead.x, position.y + ahead.y, position.z + ahead.z);
  const vrk::Vector3 d(p.x - cloak.tracked.x, p.y - cloak.tracked.y, p.z - cloak.tracked.z);
  cloak.tracked = p;
  const float a = d.x * y.x + d.y * y.y + d.z * y.z;
  const float b = d.z;
  const float c = d.x * x.x + d.y * x.y + d.z * x.z;
  cloak.centreU = std::clamp(0.5f - kCentreGain * a, kCentreMin, kCentreMax);
  cloak.centreV = std::clamp(0.5f + kCentreGain * b, kCentreMin, kCentreMax);
  const float z = std::clamp(kCentreGain * c, -kDepthLimit, kDepthLimit);
  cloak.holeScale = 1.0f + z / 2.0f;
  const float strength = std::max(kMinStrength, kStrengthGain * std::sqrt(a * a + b * b + c * c));
  cloak.strength = c < 0.0f ? -strength : strength;
}

void CloakGridPoint(const CloakState& cloak, float u, float v, float t, float& outU, float& outV) {
  float du = cloak.centreU - u, dv = cloak.centreV - v;
  const float r = std::sqrt(du * du + dv * dv);
  if (r > 0.001f) {
    du /= r;
    dv /= r;
  }
  const float rr = std::max(0.0f, r - kHoleRadius * cloak.holeScale);
  const float amplitude = rr * kWaveAmplitude * cloak.strength * std::sin(kWaveTime * t + kWaveDistance * rr);
  outU = u + du * amplitude;
  outV = v + dv * amplitude;
}

Invisibility::Invisibility(const PlayerTune* t, PlayerData* d, vrk::Creature* c) : Biomod(t, d, c, T::kInvisCost) {
  sequence_.Read(t, T::kInvisSequence);
}

// A cloak destroyed while on takes its distortion off the scene.
Invisibility::~Invisibility() { RemoveScreenDistortion(drawSlot); }

vrk::Symbol Invisibility::GetName() const { return vrk::Symbol("Invisibility"); }

void Invisibility::OnActiveChanged(bool on, const PlayerTune*, bool releaseLoop, bool silent, bool unchanged) {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr) return;
  if (on) {
    if (drawSlot < 0) drawSlot = AddScreenDistortion(kCloakDistortion);
    SetCloakedLook(1, player, data);
    sequence_.Start();
    SwitchSounds(true, releaseLoop, silent, unchanged, T::kInvisSounds);
    SetBodyCategoryBit(player, false);
    return;
  }
  sequence_.Stop();
  RemoveScreenDistortion(drawSlot);
  if (data == nullptr || data->hunterTokenHolder == 0) SetCloakedLook(0, player, data);
  SwitchSounds(false, releaseLoop, silent, unchanged, T::kInvisSounds);
  SetBodyCategoryBit(player, true);
}

void Invisibility::Update(const PlayerTune*, PlayerData*, vrk::Creature* player, float) {
  if (!active || player == nullptr) return;
  const vrk::Vector4& p = player->GetPosition();
  TrackCloak(GetCloakState(), vrk::Vector3(p.x, p.y, p.z), player->GetOrientation().z);
}

bool Invisibility::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_cloak"), 2);
}

void Invisibility::SetCloakedLook(int32_t look, vrk::Creature* player, PlayerData* data) {
  vrk::Creature* view = data != nullptr ? data->viewModel : nullptr;
  if (look == 1) {
    const vrk::Vector4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    SetModelLook(player, 1, clear);
    SetModelLook(view, 1, clear);
  } else if (look == 0) {
    const vrk::Vector4 white(1.0f, 1.0f, 1.0f, 1.0f);
    SetModelLook(player, 0, white);
    if (vrk::ModelSetInst* model = vrk::GetModelSetInst(view)) model->SetPartsFlag(0);
    Tint tint;
    SendGameMessage(view, tint);
  }
}

}  // namespace game
