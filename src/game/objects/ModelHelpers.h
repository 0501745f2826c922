// Helpers that level designers attach to otherwise passive objects: the
// change-model helper asks the local player to wear another model while
// the helper lives (a costume for a map), and for the default again when it
// goes. The texture scroller runs the render animations and texture
// scrolls of an object's model and fires a named timed track when the
// camera crosses a distance.
#pragma once
#include <cstdint>
#include <memory>

#include "anim/ModelAnimQueue.h"
#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace game {

class ChangeModelHelper : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  bool WasRequested() const { return requested_; }

 private:
  void TryRequest();

  bool requested_ = false;
  const void* model_ = nullptr;  // the models the player is asked to wear
};

vrk::Behavior* ChangeModelHelperFactory(vrk::Creature* owner);

// One channel entry of the scroller's class record (40 bytes). The queue
// takes the channel as the render animation it steps and the animation
// index as its repeat mode.
struct TextureAnimEntry {
  int32_t channel;
  int32_t animate;     // 1: run a render animation on the channel
  int32_t renderAnim;
  int32_t playback;    // the queue's rate
  int32_t startFrame;  // out of range: a random frame
  int32_t scroll;      // 1: scroll the channel
  int32_t scrollKey;
  float vector[3];
};
static_assert(sizeof(TextureAnimEntry) == 40);

// The scroller's class record (20 bytes; pointers are EE addresses inside
// the record): entries {pointer, count}, trigger mode (0 none, 1 approach,
// 2 leave), trigger distance, track name.
struct TextureAnimScrollTune {
  console::Ptr32<const TextureAnimEntry> entries;
  int32_t entryCount;
  int32_t triggerMode;
  float triggerDistance;
  console::Ptr32<const char> trackName;
};
static_assert(sizeof(TextureAnimScrollTune) == 20);

// The record when it and everything it points at fit, else null (reported).
const TextureAnimScrollTune* CheckTextureAnimScrollTune(const void* record, const vrk::RecordExtent& extent,
                                                        const char* reader);

class TextureAnimScroll : public vrk::Behavior {
 public:
  enum TriggerMode : int32_t { kNoTrigger = 0, kApproach = 1, kLeave = 2 };

  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  // One process step with the current camera's position (null: no camera).
  void Step(float dt, const vrk::Vector4* camera);

  vrk::ModelAnimQueue* GetQueue() const { return queue_.get(); }
  float GetFirstThreshold() const { return first_; }
  float GetSecondThreshold() const { return second_; }

 private:
  void StartEntries(const TextureAnimScrollTune& tune);
  void SetUpTrigger(const TextureAnimScrollTune& tune);
  void Trigger(float distance2);
  // First frame: out of the world; later: the track plays.
  void Cross();
  void PlayTrack();

  std::unique_ptr<vrk::ModelAnimQueue> queue_;
  float last_ = 0.0f;
  float first_ = 0.0f;
  float second_ = 0.0f;
  vrk::Symbol track_;
  int32_t mode_ = kNoTrigger;
  bool firstFrame_ = true;
};

vrk::Behavior* TextureAnimScrollFactory(vrk::Creature* owner);

}  // namespace game
