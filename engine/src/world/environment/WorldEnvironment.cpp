#include "world/environment/WorldEnvironment.h"

#include <algorithm>

namespace vrk {

namespace {

// x moved towards target by at most rate x dt.
float Step(float x, float target, float rate, float dt) {
  const float limit = rate * dt;
  return x + std::clamp(target - x, -limit, limit);
}

WorldAttributeNames g_names;

}  // namespace

void WorldEnvironment::GetOverride(EnvironmentRecord& out) const {
  out = overrideSet_ ? override_ : EnvironmentRecord();
}

void WorldEnvironment::SetOverride(const EnvironmentRecord& record) {
  override_ = record;
  overrideSet_ = 1;
}

void WorldEnvironment::GetCurrent(EnvironmentRecord& out, bool ignoreOverride) const {
  out = (overrideSet_ && !ignoreOverride) ? override_ : current_;
}

void WorldEnvironment::GetFarDistance(float& out) const {
  out = overrideSet_ ? override_.fogFar : currentFarClip_;
}

void WorldEnvironment::SetRates(float fogNear, float fogFar, float colour, float farClip) {
  rateNear_ = fogNear;
  rateFar_ = fogFar;
  rateColour_ = colour;
  rateFarClip_ = farClip;
}

void WorldEnvironment::Update(float dt) {
  if (current_.fogEnabled) {
    current_.fogEnabled = target_.fogEnabled;
    current_.fogNear = Step(current_.fogNear, target_.fogNear, rateNear_, dt);
    current_.fogFar = Step(current_.fogFar, target_.fogFar, rateFar_, dt);
    current_.red = Step(current_.red, target_.red, rateColour_, dt);
    current_.green = Step(current_.green, target_.green, rateColour_, dt);
    current_.blue = Step(current_.blue, target_.blue, rateColour_, dt);
  } else {
    current_ = target_;
  }
  currentFarClip_ =
      currentFarClip_ > 0.0f ? Step(currentFarClip_, targetFarClip_, rateFarClip_, dt) : targetFarClip_;
}

// In the order start-up interns them: the option names, "ambient", then
// the attribute names from "AmbientColor" to "ZFacade".
void InternWorldAttributeNames() {
  WorldAttributeNames& n = g_names;
  n.c = Symbol("c");
  n.useCompressedBigFiles = Symbol("usecompressedbigfiles");
  n.ambient = Symbol("ambient");
  struct Entry {
    Symbol WorldAttributeNames::*field;
    const char* name;
  };
  static const Entry kNames[] = {
      {&WorldAttributeNames::ambientColor, "AmbientColor"},
      {&WorldAttributeNames::ambientEnable, "AmbientEnable"},
      {&WorldAttributeNames::backgroundColor, "BackgroundColor"},
      {&WorldAttributeNames::backgroundEnable, "BackgroundEnable"},
      {&WorldAttributeNames::cameraBarrier, "CameraBarrier"},
      {&WorldAttributeNames::cameraBlockFade, "CameraBlockFade"},
      {&WorldAttributeNames::clipEnable, "ClipEnable"},
      {&WorldAttributeNames::clipFar, "ClipFar"},
      {&WorldAttributeNames::clipNear, "ClipNear"},
      {&WorldAttributeNames::dFacade, "DFacade"},
      {&WorldAttributeNames::enemyBarrier, "EnemyBarrier"},
      {&WorldAttributeNames::fallToDeath, "FallToDeath"},
      {&WorldAttributeNames::fogColor, "FogColor"},
      {&WorldAttributeNames::fogEnable, "FogEnable"},
      {&WorldAttributeNames::fogFar, "FogFar"},
      {&WorldAttributeNames::fogNear, "FogNear"},
      {&WorldAttributeNames::forceNumBones, "ForceNumBones"},
      {&WorldAttributeNames::hasCollisionModel, "HasCollisionModel"},
      {&WorldAttributeNames::hudTagged, "HUDTagged"},
      {&WorldAttributeNames::lightmaps, "Lightmaps"},
      {&WorldAttributeNames::noDraw, "NoDraw"},
      {&WorldAttributeNames::noFog, "NoFog"},
      {&WorldAttributeNames::noLighting, "NoLighting"},
      {&WorldAttributeNames::noVehicleCollide, "NoVehicleCollide"},
      {&WorldAttributeNames::objectType, "ObjectType"},
      {&WorldAttributeNames::overbright, "Overbright"},
      {&WorldAttributeNames::particleBarrier, "ParticleBarrier"},
      {&WorldAttributeNames::planningBarrier, "PlanningBarrier"},
      {&WorldAttributeNames::playerBarrier, "PlayerBarrier"},
      {&WorldAttributeNames::railLaserSolid, "RailLaserSolid"},
      {&WorldAttributeNames::rainSolid, "RainSolid"},
      {&WorldAttributeNames::rainTransparent, "RainTransparent"},
      {&WorldAttributeNames::referenceModel, "ReferenceModel"},
      {&WorldAttributeNames::renderPriority, "RenderPriority"},
      {&WorldAttributeNames::renderType, "RenderType"},
      {&WorldAttributeNames::shadowcastOnly, "ShadowcastOnly"},
      {&WorldAttributeNames::shadowVolume, "ShadowVolume"},
      {&WorldAttributeNames::signalObject, "SignalObject"},
      {&WorldAttributeNames::skySphere, "SkySphere"},
      {&WorldAttributeNames::smoothLighting, "SmoothLighting"},
      {&WorldAttributeNames::sortBias, "SortBias"},
      {&WorldAttributeNames::spriteFacade, "SpriteFacade"},
      {&WorldAttributeNames::stealthLight, "StealthLight"},
      {&WorldAttributeNames::stealthShadow, "StealthShadow"},
      {&WorldAttributeNames::streamRenderModel, "StreamRenderModel"},
      {&WorldAttributeNames::terrain, "Terrain"},
      {&WorldAttributeNames::transparentToLight, "TransparentToLight"},
      {&WorldAttributeNames::transparentToLineOfSight, "TransparentToLineOfSight"},
      {&WorldAttributeNames::vehicleBarrier, "VehicleBarrier"},
      {&WorldAttributeNames::vertexAlpha, "VertexAlpha"},
      {&WorldAttributeNames::vertexLighting, "VertexLighting"},
      {&WorldAttributeNames::vertexNormals, "VertexNormals"},
      {&WorldAttributeNames::water, "Water"},
      {&WorldAttributeNames::weaponTransparent, "WeaponTransparent"},
      {&WorldAttributeNames::zFacade, "ZFacade"},
  };
  for (const Entry& entry : kNames) n.*entry.field = Symbol(entry.name, false);
}

void ReleaseWorldAttributeNames() { g_names = WorldAttributeNames(); }

const WorldAttributeNames& GetWorldAttributeNames() { return g_names; }

}  // namespace vrk
