// What the sounds heard from a place share: sound effects (one voice) and
// streamed sounds (one stream). Both read the same definition keys, work
// out their gains the same way, in 2D from volume and pan or in 3D from the
// listener, and keep their instances in a playing and a waiting list that
// the type walks a bounded number a frame.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundNode.h"

namespace vrk {

class KeywordSet;

// A gain as the driver takes it: NaN is silence, anything else within -1 ... 1.
float SafeSoundGain(float gain);

// The definition keys effects and streams share, with their defaults.
struct SpatialKeys {
  static constexpr float kDefaultMaxDistance = 2800.0f;

  Symbol waveName;
  uint8_t priority = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  float pan = 0.0f;
  float maxDistance = kDefaultMaxDistance;
  float reverbSend = 0.0f;

  // Reads "wave" (lower case, '/' separators), "priority", "distcull" (on
  // unless given as 0: sets or clears cullBit of flags), "celldist"
  // (cellBit), "volume" (clamped to 0 ... 1), "pitch", "pan", "maxdist" and
  // "reverb". A float that is not finite leaves its field as it was.
  void Load(const KeywordSet& definition, uint32_t& flags, uint32_t cullBit, uint32_t cellBit);
};

// An instance heard in 2D or from its position relative to the listener.
class SpatialSoundInst : public SoundInst {
 public:
  float GetLastLeft() const { return lastLeft_; }
  float GetLastRight() const { return lastRight_; }

 protected:
  // Where the instance is heard from, relative to the listener.
  struct ListenerData {
    bool hasListener = false;
    bool outOfRange = false;
    Vector3 listener;
    Vector3 direction;
    float distanceSquared = 0.0f;
    float maxDistance = 0.0f;
  };
  struct Gains {
    float left = 0.0f;
    float right = 0.0f;
    bool culled = false;  // out of range with culling on
  };

  ListenerData ComputeListenerData(const SoundParams& parent) const;
  // Not positioned, or in range, or not culled (culls: the cull rule applies).
  bool IsAudible(const SoundParams& parent, bool culls) const;
  // Volume and pan; assetVolume multiplies the parent's and the own volume.
  Gains Gains2D(const SoundParams& parent, float assetVolume) const;
  // Distance and direction from the listener; silent without a listener or
  // out of range. Without surround the gains are never negative; with it
  // they keep the side of the last gains.
  Gains Gains3D(const SoundParams& parent, float assetVolume, bool culls) const;
  // The visit rule of cell-distance instances: true on every eighth visit.
  bool CountVisit();

  float lastLeft_ = 1.0f;
  float lastRight_ = 1.0f;
  uint8_t visits_ = 0;
};

// A type's playing and waiting lists of instances of T. T holds previous_,
// next_ and flags_ with the bits T::kInPlaying and T::kInWaiting, and makes
// this class its friend.
template <class T>
class SpatialLists {
 public:
  struct List {
    T* head = nullptr;
    T* cursor = nullptr;
    uint32_t count = 0;
  };

  const List& Playing() const { return playing_; }
  const List& Waiting() const { return waiting_; }

  void Link(T* instance, bool waiting) {
    Unlink(instance);
    List& list = waiting ? waiting_ : playing_;
    instance->previous_ = nullptr;
    instance->next_ = list.head;
    if (list.head) list.head->previous_ = instance;
    list.head = instance;
    ++list.count;
    instance->flags_ |= waiting ? T::kInWaiting : T::kInPlaying;
  }

  // Takes the instance out of whichever list holds it.
  void Unlink(T* instance) {
    for (bool waiting : {false, true}) {
      const uint32_t bit = waiting ? T::kInWaiting : T::kInPlaying;
      if ((instance->flags_ & bit) == 0) continue;
      List& list = waiting ? waiting_ : playing_;
      if (list.cursor == instance) list.cursor = instance->next_;
      if (instance->previous_) instance->previous_->next_ = instance->next_;
      else list.head = instance->next_;
      if (instance->next_) instance->next_->previous_ = instance->previous_;
      instance->previous_ = instance->next_ = nullptr;
      --list.count;
      instance->flags_ &= ~bit;
    }
  }

  // Visits at most `most` instances of the list, going on from where the
  // last walk stopped. The visit may unlink or stop the instance.
  template <class Visit>
  void Walk(bool waiting, uint32_t most, Visit visit) {
    List& list = waiting ? waiting_ : playing_;
    const uint32_t visits = list.count < most ? list.count : most;
    T* const began = list.cursor;
    T* instance = began ? began : list.head;
    for (uint32_t i = 0; i < visits && instance != nullptr; ++i) {
      T* next = instance->next_;
      list.cursor = next;
      visit(instance);
      if (next == began) break;
      // Removals during the visit moved the cursor on past anything unlinked.
      instance = list.cursor;
    }
  }

  void PauseGroup(bool paused, SoundGroup* group) {
    for (List* list : {&playing_, &waiting_}) {
      // Resuming may lose the playback (and unlink the instance): the
      // successor is read first.
      for (T *instance = list->head, *next; instance != nullptr; instance = next) {
        next = instance->next_;
        if (SoundNode::IsWithin(group, instance)) instance->Pause(paused);
      }
    }
  }

  void StopAll() {
    while (playing_.head != nullptr) playing_.head->StopNow();
    while (waiting_.head != nullptr) waiting_.head->StopNow();
  }

 private:
  List playing_;
  List waiting_;
};

}  // namespace vrk
