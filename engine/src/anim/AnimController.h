// The animation controller of an animated object: the object's animation
// class (AnimClass: its named animations, each a state of the class's state
// machine) and ten layers, each playing one animation at its own play position.
// Creatures and model sets own one; scripts and behaviours start
// animations on it by name, by index or through a prepared reference, and
// the owner advances it every frame.
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class Creature;

class AnimController {
 public:
  static constexpr int32_t kLayerCount = 10;
  // Event bit of Update: the animation of layer 0 reached its end.
  static constexpr uint32_t kEventEnded = 0x4;

  explicit AnimController(AnimClass* cls);
  AnimController(const AnimController&) = delete;
  AnimController& operator=(const AnimController&) = delete;

  AnimClass* GetClass() const { return class_.Get(); }

  // Play position of a layer's current animation in seconds (0 for a layer
  // outside 0..9 or one that plays nothing).
  float GetLayerTime(int32_t layer) const;
  // Moves the play position of a playing layer (clamped to 0..length).
  void SetLayerTime(int32_t layer, float t);

  // Starts animation index on layer from its start; a negative index clears
  // the layer. Returns the index, or kNotFound for an index the class does
  // not have or a layer outside 0..9 (the layer is left as it was).
  int32_t PlayAnimationIndex(int32_t index, Creature* creature, int32_t layer);
  // The same by name.
  int32_t PlayAnimation(const Symbol& name, Creature* creature, int32_t layer);
  // Plays a prepared animation (of any class: creatures borrow each
  // other's) and keeps a counted reference to it in the layer; kNotFound for
  // a null reference.
  int32_t PlayAnimationRef(AnimationRef* animation, Creature* creature, int32_t layer);

  // The index a layer plays (-1 when it plays nothing) and the reference it
  // was started from (or null).
  int32_t GetLayerAnimation(int32_t layer) const;
  AnimationRef* GetLayerRef(int32_t layer) const;
  // The creature the layer's animation was started for (or null).
  Creature* GetLayerCreature(int32_t layer) const;
  // The layer's animation has reached its end at least once since it was
  // started (the weapons wait on this before they go on).
  bool IsLayerFinished(int32_t layer) const;
  // The speed a layer plays at (1 when started; a turn played faster or
  // slower). Rates that are not positive numbers are refused; 0 for a layer
  // outside 0..9.
  void SetLayerRate(int32_t layer, float rate);
  float GetLayerRate(int32_t layer) const;

  // Advances every playing layer by up to *remaining seconds (times its
  // rate). When layer 0 reaches the end of its animation, the step stops
  // there: kEventEnded is reported, the time not used is left in *remaining
  // and the animation starts over. The other layers loop within the step.
  // The timed events the step passes run with the layer's creature (none
  // for a layer started without one).
  uint32_t Update(float* remaining);


 private:
  struct Layer {
    int32_t index = -1;
    float time = 0.0f;
    RefPtr<AnimationRef> ref;
    Creature* creature = nullptr;
    float rate = 1.0f;
    bool finished = false;
    uint32_t serial = 0;  // counts the starts, so an event's restart is seen
  };
  bool ValidLayer(int32_t layer) const { return layer >= 0 && layer < kLayerCount; }
  // Starts animation index of cls on layer (see PlayAnimationIndex).
  int32_t Start(AnimClass* cls, int32_t index, Creature* creature, int32_t layer);
  // The class the layer's animation was started in, and its length there.
  AnimClass* LayerClass(const Layer& l) const;
  float LayerLength(const Layer& l) const;
  // Runs the layer's events in (t0, t1]; false when one of them started or
  // cleared the layer (the step leaves it as they did).
  bool FireLayerEvents(int32_t layer, float t0, float t1);

  RefPtr<AnimClass> class_;
  Layer layers_[kLayerCount];
};

}  // namespace vrk
