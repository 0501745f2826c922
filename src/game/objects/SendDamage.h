// Sending a hit: SendDamage fills a DamageInfo, delivers it synchronously
// to the target and cleans up. A sender that wants to hear of hits that took
// effect passes a GameCallback: a small counted callback whose argument (the
// weapon id) travels in the record as its source id.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/objects/DamageMessages.h"

namespace vrk {
class Creature;
}

namespace game {

class GameCallback {
 public:
  // Runs when a handled hit has a result code other than 0 and 1: with the
  // victim for result 4, else with none. It is given a reference of its own
  // in reference; it may release it (and clear it) or leave that to the
  // caller, which releases what is left.
  using Function = void (*)(GameCallback*& reference, vrk::Creature* victim);

  // The new callback holds one reference, its creator's.
  GameCallback(Function function, uint32_t argument, uint32_t flag)
      : function_(function), argument_(argument), flag_(flag) {}
  GameCallback(const GameCallback&) = delete;
  GameCallback& operator=(const GameCallback&) = delete;

  void AddRef() { ++references_; }
  // Deletes the callback at the last reference.
  void Release();
  uint16_t GetReferenceCount() const { return references_; }
  uint32_t GetWord0() const { return argument_; }  // the argument: the weapon id
  uint32_t GetWord1() const { return flag_; }
  bool HasFunction() const { return function_ != nullptr; }
  int32_t GetUseCount() const { return uses_; }
  // Calls the function with a new reference and releases whatever of it
  // the function left, so that reference is released exactly once.
  void Run(vrk::Creature* victim);
  void CountUse() { ++uses_; }

 private:
  ~GameCallback() = default;
  Function function_;
  uint32_t argument_;
  uint32_t flag_;
  uint16_t references_ = 1;
  int32_t uses_ = 0;
};

struct DamageRequest {
  vrk::Creature* target = nullptr;
  int32_t type = 0;
  vrk::Vector3 position;
  vrk::Creature* attacker = nullptr;
  uint32_t networkIdentity = 0;
  vrk::Creature* second = nullptr;
  GameCallback* source = nullptr;  // its reference is the request's
  int32_t hitPart = 0;
  float amount = 0.0f;
  vrk::Vector3* origin = nullptr;
  vrk::Vector3* shieldNormal = nullptr;
  uint8_t senderFlag = 0;        // the shot's loud flag
  uint8_t secondSenderFlag = 1;  // the flag each sender chooses
};

// What the receiver wrote back; left as it was when nobody handled the hit.
struct DamageOutcome {
  bool handled = false;
  uint32_t reply = 0;
  int32_t result = 0;
};

// Builds the DamageInfo, sends it with Creature::SendMessage and releases
// its handles; no target sends nothing and answers not handled. When the
// hit was handled with a result code other than 0 and 1, the source
// callback runs and counts a use. The request's reference to the source is
// released exactly once, whatever happens.
DamageOutcome SendDamage(const DamageRequest& request);

}  // namespace game
