// The HUD fader: a full-screen rectangle of one colour drawn over the frame
// whose coverage runs between the clear picture and the colour.
//
// FadeFrom fades the picture out to the colour (coverage 0 up to the
// colour's alpha) and stays there; FadeTo fades in from the colour
// (coverage from the colour's alpha down to 0), after which nothing is
// drawn. A time of 0 or less (or NaN) completes the fade at once.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/UIGlyphBatch.h"

// Draws a rectangle of one colour (RGBA, 0..1) between two corners in
// screen fractions (0, 0 top left; 1, 1 bottom right), sorted by depth
// among the pass's screen art, or after all of it when overlay is set;
// nothing without a render device or with no alpha.
void DrawScreenRect(float x0, float y0, float x1, float y1, const float rgba[4], float depth, bool overlay);

class HUDFader : public UIAllocated {
 public:
  // depth sorts the rectangle among the pass's other screen art.
  explicit HUDFader(float depth) : depth_(depth) {}

  void FadeFrom(const vrk::Vector4& colour, float seconds);
  void FadeTo(const vrk::Vector4& colour, float seconds);
  // No fade and nothing covering the picture.
  void Clear() { *this = HUDFader(depth_); }
  void Update(float dt);
  // Draws the rectangle over the pass's screen art; nothing while clear.
  void Draw() const;

  // True while the current fade has time left.
  bool IsFading() const { return elapsed_ < duration_; }
  // How much of the colour covers the picture now (0..1).
  float GetCoverage() const;
  // The colour, each component clamped to 0..1.
  const float* GetColour() const { return colour_; }
  float GetDepth() const { return depth_; }

  // A packed 0xAABBGGRR colour as four floats.
  static vrk::Vector4 Unpack(uint32_t abgr);

 private:
  void Start(const vrk::Vector4& colour, float seconds, bool out);

  float depth_;
  float colour_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  bool out_ = false;  // fading out to the colour (else in from it)
};
