// The world environment: the fog and far clip the renderer uses for the
// current view. The current state moves towards a target state at bounded
// rates every frame; a world object may impose an override. Beside it, the
// attribute names under which cells, groups and models carry their
// designer-set attributes, interned once at start-up.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {

// What is read, set and handed to the render device.
struct EnvironmentRecord {
  float fogNear = 0.0f;
  float fogFar = 0.0f;
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  uint8_t fogEnabled = 0;
};

class WorldEnvironment : public Singleton<WorldEnvironment> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  // Units per second; with it a new target is reached in the next frame.
  static constexpr float kDefaultRate = 1000000.0f;

  // The override when one is set, else an all-zero record.
  void GetOverride(EnvironmentRecord& out) const;
  void SetOverride(const EnvironmentRecord& record);
  void ClearOverride() { overrideSet_ = 0; }
  bool HasOverride() const { return overrideSet_ != 0; }
  // The current record; the override instead when one is set and not
  // ignored.
  void GetCurrent(EnvironmentRecord& out, bool ignoreOverride) const;
  // The target record (the target far clip stays).
  void SetTarget(const EnvironmentRecord& record) { target_ = record; }
  const EnvironmentRecord& GetTarget() const { return target_; }
  void SetTargetFarClip(float distance) { targetFarClip_ = distance; }
  float GetTargetFarClip() const { return targetFarClip_; }
  float GetCurrentFarClip() const { return currentFarClip_; }
  // The override's fog far distance when an override is set, else the
  // current far clip.
  void GetFarDistance(float& out) const;
  // The rates of fog near, fog far, the colour channels and the far clip.
  void SetRates(float fogNear, float fogFar, float colour, float farClip);
  // Moves the current state towards the target for dt seconds. A current
  // record with fog off (and a far clip of 0 or less) takes the target at
  // once.
  void Update(float dt);

 private:
  float rateNear_ = kDefaultRate;
  float rateFar_ = kDefaultRate;
  float rateColour_ = kDefaultRate;
  float rateFarClip_ = kDefaultRate;
  EnvironmentRecord current_;
  float currentFarClip_ = 0.0f;
  EnvironmentRecord target_;
  float targetFarClip_ = 0.0f;
  EnvironmentRecord override_;
  uint8_t unused_ = 0;
  uint8_t overrideSet_ = 0;
};

inline void CreateWorldEnvironment() { WorldEnvironment::Create(); }
inline void DestroyWorldEnvironment() { WorldEnvironment::Destroy(); }

// The attribute names, interned by InternWorldAttributeNames (start-up) and
// released by ReleaseWorldAttributeNames (shutdown).
struct WorldAttributeNames {
  Symbol c, useCompressedBigFiles, ambient;
  Symbol ambientColor, ambientEnable, backgroundColor, backgroundEnable, cameraBarrier, cameraBlockFade, clipEnable,
      clipFar, clipNear, dFacade, enemyBarrier, fallToDeath, fogColor, fogEnable, fogFar, fogNear, forceNumBones,
      hasCollisionModel, hudTagged, lightmaps, noDraw, noFog, noLighting, noVehicleCollide, objectType, overbright,
      particleBarrier, planningBarrier, playerBarrier, railLaserSolid, rainSolid, rainTransparent, referenceModel,
      renderPriority, renderType, shadowcastOnly, shadowVolume, signalObject, skySphere, smoothLighting, sortBias,
      spriteFacade, stealthLight, stealthShadow, streamRenderModel, terrain, transparentToLight,
      transparentToLineOfSight, vehicleBarrier, vertexAlpha, vertexLighting, vertexNormals, water, weaponTransparent,
      zFacade;
};
void InternWorldAttributeNames();
void ReleaseWorldAttributeNames();
// The interned names (all empty before start-up interned them).
const WorldAttributeNames& GetWorldAttributeNames();

}  // namespace vrk
