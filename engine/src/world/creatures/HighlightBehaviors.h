// Purely visual behaviours.
//
// The highlight family sits on models that exist only to be drawn: each takes
// its creature off the process list and chooses how it is drawn (the two
// highlight modes of its part-0 render instance, the draw hook, or a model
// that rides on the active camera).
//
// The lens flares draw a camera-facing quad at a light. A visibility test
// against the world (a segment from the flare to the camera creature) runs
// whenever the flare's timer runs out, at most once per recheck interval;
// the flare fades in when the light comes clear and out when it is blocked.
// The sun flare adds a full-screen glare that grows as the camera looks
// towards it.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "render/screen/WorldQuads.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class Pixmap;
class ProbeAccelerator;

// "highlighter": both highlight modes of part 0, off the process list.
class HighlighterBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "drawnhighlight": off the process list, drawn through the draw hook (the
// draw message is left to the creature's default draw).
class DrawnHighlightBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "camerahighlight": the first highlight mode only; the model follows the
// active camera creature, placed again on every draw message.
class CameraHighlightBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  // Draw: follows the camera, then leaves the draw to the default (0).
  bool HandleMessage(const CreatureMessage& message) override;
};

// "highlighthelper": off the process list.
class HighlightHelper : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// The class data of a "lightlensflare" creature class (tune record words).
struct LensFlareRecord {
  float fadeOutTime = 0.0f;  // seconds
  float fadeInTime = 0.0f;   // seconds
  float red = 0.0f, green = 0.0f, blue = 0.0f;  // 0 to 1
  console::Ptr32<const char> texturePath;
  int32_t blend = 0;  // 1: additive
  float width = 0.0f, height = 0.0f;
  float recheckInterval = 0.0f;  // seconds
  int32_t sky = 0;  // non-zero: kept at its offset from the camera
};
static_assert(sizeof(LensFlareRecord) == 44, "the flare record's words");

// The class data of a "sunlensflare" class: the flare record, then the glare.
struct SunLensFlareRecord {
  LensFlareRecord flare;
  console::Ptr32<const char> glareTexturePath;
  float glareRed = 0.0f, glareGreen = 0.0f, glareBlue = 0.0f;  // 0 to 1
  float glareScale = 0.0f;
  float glareThreshold = 0.0f;
};
static_assert(sizeof(SunLensFlareRecord) == 68, "the sun record's words");

// "lightlensflare".
class LensFlareBehavior : public Behavior {
 public:
  enum State : int32_t { kHidden = 0, kVisible = 1, kFadingIn = 2, kFadingOut = 3 };
  // Draw modes: additive (blend 1) or alpha-blended world quads, unfogged,
  // without depth test or depth write, at the given sort depth.
  static constexpr uint32_t kModeAdditive = 0x11613;
  static constexpr uint32_t kModeBlended = 0x11612;
  static constexpr float kSortDepth = -10000000.0f;
  // The world test: what blocks a flare, and the query classes (solid).
  static constexpr uint32_t kBlockMask = 0xC;
  static constexpr uint32_t kBlockFlags = 2;

  LensFlareBehavior() = default;
  ~LensFlareBehavior() override;
  String GetTypeName() const override;  // "lightlensflare"
  // Process (0x3001B) steps the fade and returns 1; draw (0x3000A) draws an
  // unhidden flare and returns 1; anything else 0.
  bool HandleMessage(const CreatureMessage& message) override;
  // Reads the class data (a LensFlareRecord); without one the flare stays
  // hidden and draws nothing.
  void Initialise(const void* parameters) override;
  // Releases the texture and the probe.
  void Shutdown() override;

  State GetState() const { return static_cast<State>(state_); }
  float GetTimer() const { return timer_; }
  float GetBrightness() const { return brightness_; }
  uint32_t GetDrawMode() const { return drawMode_; }
  const QuadVertex& GetVertex(int i) const { return vertices_[i]; }
  const Vector4& GetHomeOffset() const { return home_; }
  Pixmap* GetTexture() const { return texture_.Get(); }

 protected:
  // The common set-up on a flare record.
  void Setup(const LensFlareRecord* record);
  // Places the quad facing the camera creature at the flare and submits it.
  void DrawFlare(PS2RenderDevice& device);
  const LensFlareRecord* record_ = nullptr;

 private:
  void Process(float dt);
  // One step of the state machine; a test that changes the state runs the
  // new state's step at once.
  void Evaluate();
  bool IsBlocked() const;
  void UpdateAlpha();

  int32_t state_ = kHidden;
  float timer_ = 0.0f;
  float brightness_ = 0.0f;
  Vector4 home_;
  uint32_t drawMode_ = kModeBlended;
  RefPtr<Pixmap> texture_;
  Vector4 corners_[4];
  QuadVertex vertices_[4] = {};
  console::Ptr32<ProbeAccelerator> probe_;
};

// "sunlensflare".
class SunLensFlareBehavior : public LensFlareBehavior {
 public:
  // The glare: additive over the screen, brighter (the second mode) once the
  // camera looks closer to the sun than the record's threshold.
  static constexpr uint32_t kGlareMode = 0x10652;
  static constexpr uint32_t kGlareBrightMode = 0x10653;

  SunLensFlareBehavior() = default;
  ~SunLensFlareBehavior() override;
  String GetTypeName() const override;  // "sunlensflare"
  // Draw: nothing while the sun is behind the camera; else the flare and
  // the glare. Other messages as the flare.
  bool HandleMessage(const CreatureMessage& message) override;
  // Reads a SunLensFlareRecord.
  void Initialise(const void* parameters) override;

  const QuadVertex& GetGlareVertex(int i) const { return glare_[i]; }
  Pixmap* GetGlareTexture() const { return glareTexture_.Get(); }
  // The glare strength for a camera facing f (the dot product of the
  // camera's forward axis and the direction to the sun): brightness x f² x
  // scale, at most 1.
  float GlareStrength(float f) const;

 private:
  const SunLensFlareRecord* sun_ = nullptr;
  RefPtr<Pixmap> glareTexture_;
  QuadVertex glare_[4] = {};
};

// Registers "lightlensflare" and "sunlensflare" in the global registry (the
// game's registration calls it); how many were registered.
int RegisterLensFlareBehaviors();

}  // namespace vrk
