// Screen warp effects: one full-screen distortion per scene (a shock-wave
// ring, a ripple, a horizontal wave, a pull towards a point, a constant
// shift or a plain tint). An installed effect answers the screen-grid pass
// through a draw callback registered on its scene: the pass captures the
// frame and asks the effect, per grid vertex, where to sample the capture
// and with which colour. Installing an effect of another type replaces the
// old one; installing one of the same type only hands its parameters over.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class Creature;
class Scene;

class ScreenWarpEffect {
 public:
  ScreenWarpEffect() = default;
  ScreenWarpEffect(const ScreenWarpEffect&) = delete;
  ScreenWarpEffect& operator=(const ScreenWarpEffect&) = delete;
  virtual ~ScreenWarpEffect() = default;

  virtual uint32_t GetType() const = 0;
  // The answer to a screen-grid query code: the vertex function for 19, the
  // grid defaults for the rest.
  virtual uintptr_t Query(int32_t code);
  // Per grid vertex: the sample point (u, v), a further value and the RGBA
  // colour (see ScreenGridVertexFn). The base leaves them alone.
  virtual void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba);
  // Once when installed, and once before an installed effect is deleted.
  virtual void Start() {}
  virtual void Stop() {}
  // Takes every parameter of another effect of the same class.
  virtual void Assign(const ScreenWarpEffect& other) = 0;

  // The scene's draw callback (argument: the installed effect): runs the
  // screen-grid pass with this effect answering.
  static void DrawCallback(void* effect, float seconds);
  // The pass's query: records the effect as the current one and gives its
  // answer (0 without an effect).
  static uintptr_t QueryCallback(int32_t code, void* effect);
  // The vertex function the pass calls: Warp of the current effect.
  static int32_t WarpThunk(float x, float y, float t, float* u, float* v, float* extra, float* rgba);
};

// The base of the effects that switch their creature's render animations
// while installed.
class CreatureWarpEffect : public ScreenWarpEffect {
 public:
  explicit CreatureWarpEffect(Creature* creature);
  // Both switch every render animation of the creature's model (-1): write
  // on with Start, off with Stop. Nothing without a live creature.
  void Start() override;
  void Stop() override;
  Creature* GetCreature() const;

 protected:
  // Moves the effect to another creature (Stop on the old one, Start on
  // the new one) when the other effect names a different one.
  void TakeCreature(const CreatureWarpEffect& other);
  WeakRef creature_;
};

struct ShockwaveWarp : ScreenWarpEffect {
  static constexpr uint32_t kType = 1;
  WeakRef creature;
  int32_t node = 0;
  float amplitude = 0, speed = 0, ringWidth = 0, frequency = 0, alpha = 1, brightness = 1;
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

struct RippleWarp : ScreenWarpEffect {
  static constexpr uint32_t kType = 3;
  static constexpr int32_t kShapeMask = 7;
  static constexpr int32_t kNoFalloff = 1 << 8;
  WeakRef creature;
  int32_t node = 0, options = 0;
  float amplitude = 0, frequency = 0, radius = 0, speed = 0, alpha = 1, brightness = 1;
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

struct TintWarp : CreatureWarpEffect {
  static constexpr uint32_t kType = 4;
  explicit TintWarp(Creature* c = nullptr) : CreatureWarpEffect(c) {}
  float fillAlpha = 0, fillRed = 0, fillGreen = 0, fillBlue = 0, alpha = 1, brightness = 1;
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

// Pull and blurred pull share their fields and their warp.
struct PullWarpBase : CreatureWarpEffect {
  explicit PullWarpBase(Creature* c) : CreatureWarpEffect(c) {}
  int32_t node = 0;
  float pull = 0;
  int32_t fillAlpha = 0, fillGrey = 0;  // 0-128 scale
  float alpha = 1, brightness = 1;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

struct BlurredPullWarp : PullWarpBase {
  static constexpr uint32_t kType = 5;
  explicit BlurredPullWarp(Creature* c = nullptr) : PullWarpBase(c) {}
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
};

struct PullWarp : PullWarpBase {
  static constexpr uint32_t kType = 6;
  explicit PullWarp(Creature* c = nullptr) : PullWarpBase(c) {}
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
};

struct ShiftWarp : CreatureWarpEffect {
  static constexpr uint32_t kType = 7;
  explicit ShiftWarp(Creature* c = nullptr) : CreatureWarpEffect(c) {}
  float shift = 0;
  int32_t fillGrey = 0, fillAlpha = 0;  // 0-128 scale
  int32_t options = 0;
  float alpha = 1, brightness = 1;
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

struct WaveWarp : ScreenWarpEffect {
  static constexpr uint32_t kType = 8;
  float duration = 0, amplitude = 0, yFrequency = 0, speed = 0;
  uint32_t GetType() const override { return kType; }
  uintptr_t Query(int32_t code) override;
  void Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) override;
  void Assign(const ScreenWarpEffect& other) override;
};

// ---- the module ----

// Installs effect (null: none) on scene (null: the world scene), taking
// ownership of it.
void SetScreenWarp(ScreenWarpEffect* effect, Scene* scene);
// At shutdown: deletes every installed effect without stopping it.
void ClearScreenWarps();
// The effect installed on scene (null: the world scene), or null.
ScreenWarpEffect* GetScreenWarp(Scene* scene);
// The draw-callback slot of scene's effect (null: the world scene; -1:
// none). Each scene keeps its own.
int32_t GetScreenWarpSlot(Scene* scene);
// The shared warp centre (screen units) and the time offset.
const Vector3& GetScreenWarpCentre();
void SetScreenWarpTimeOffset(float seconds);
float GetScreenWarpTimeOffset();
// Back to the start-up state (no effects, centre (0.5, 0.5, 0), offset 0).
void ResetScreenWarps();

// The creation functions behind the script natives: each installs its
// effect on the world scene. The creature may be null.
void StartShockwaveWarp(Creature* creature, float amplitude, float speed, int32_t node, float ringWidth,
                        float frequency, float alpha, float brightness);
void StartRippleWarp(Creature* creature, int32_t options, float amplitude, float frequency, int32_t node,
                     float radius, float speed, float alpha, float brightness);
void StartTintWarp(Creature* creature, float fillAlpha, float fillRed, float fillGreen, float fillBlue, float alpha,
                   float brightness);
void StartBlurredPullWarp(Creature* creature, float pull, float fillAlpha, float fillGrey, int32_t node, float alpha,
                          float brightness);
void StartPullWarp(Creature* creature, float pull, float fillGrey, float fillAlpha, int32_t node, float alpha,
                   float brightness);
void StartShiftWarp(Creature* creature, float shift, float fillGrey, float fillAlpha, int32_t options, float alpha,
                    float brightness);
void StartWaveWarp(float duration, float amplitude, float yFrequency, float speed);
// Removes the world scene's effect.
void StopScreenWarp();
// Switches the creature's render animations: params (a, b) then mode
// (c XOR 1) on every part. Gives b (also when the handle names no live
// creature, which changes nothing).
int32_t SetCreatureRenderAnimSwitches(const WeakRef& creature, int32_t a, int32_t b, int32_t c);

}  // namespace vrk
