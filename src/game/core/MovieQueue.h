// The movie queue: full-motion movies queued by the game play one after
// another at the game tick, each skippable with any of six buttons, unless
// the queue is held (the UI holds it until its sequence ends).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class InputMap;

namespace game {

class MovieRequest : public vrk::RefObject {
 public:
  // Play states: waiting, then playing, then the player's answer.
  static constexpr int32_t kWaiting = 0, kNotPlayed = 1, kPlaying = 2, kFinished = 3, kSkipped = 4;

  explicit MovieRequest(const char* name) : name_(name) {}
  const vrk::String& GetName() const { return name_; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }

 private:
  vrk::String name_;
  int32_t state_ = kWaiting;
};

class MovieQueue : public vrk::Singleton<MovieQueue> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkMovie;
  // The physical controls of the six skip inputs.
  static constexpr int32_t kSkipButtons[6] = {5, 7, 4, 6, 12, 13};

  // Makes the movie player, then the queue (start-up).
  static MovieQueue* Create();
  // Deletes the queue, then the movie player (shutdown).
  static void Destroy();

  MovieQueue();
  ~MovieQueue();

  // Queues a movie by its resource name; the request tells how it went.
  MovieRequest* Add(const char* name);
  void SetHold(bool hold) { hold_ = hold ? 1 : 0; }
  bool IsHeld() const { return hold_ != 0; }
  int GetWaitingCount() const { return static_cast<int>(requests_.size()); }

  // Unless held: plays every waiting movie, front first, with the skip map
  // active while each plays.
  void Tick();
  // The player's per-frame question: 1 when a skip button went down.
  static int PollSkip();

 private:
  // The six skip inputs on their buttons (null without a controller
  // manager: movies then play to their end).
  static InputMap* MakeSkipMap();

  uint8_t hold_ = 0;
  vrk::List<vrk::RefPtr<MovieRequest>> requests_{vrk::kMemVrkMovie};
};

}  // namespace game
