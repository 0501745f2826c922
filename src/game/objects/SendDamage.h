// Sending a hit: SendDamage fills a DamageInfo, delivers it synchronously
// to the target and cleans up. Weapons and hazards pass a GameCallback as
// the damage source: a small counted callback whose first word is the
// source id of the hit.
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
  // Runs when a hit it delivered has a result code other than 0 and 1:
  // with the receiving creature for result 4, else with none.
  using Function = void (*)(GameCallback& self, vrk::Creature* receiver);

  GameCallback(Function function, uint32_t word0, uint32_t word1)
      : function_(function), word0_(word0), word1_(word1) {}
  GameCallback(const GameCallback&) = delete;
  GameCallback& operator=(const GameCallback&) = delete;

  void AddRef() { ++references_; }
  // Deletes the callback at the last reference.
  void Release();
  uint16_t GetReferenceCount() const { return references_; }
  uint32_t GetWord0() const { return word0_; }  // the source id
  uint32_t GetWord1() const { return word1_; }
  int32_t GetUseCount() const { return uses_; }
  void Run(vrk::Creature* receiver) {
    if (function_ != nullptr) function_(*this, receiver);
  }
  void CountUse() { ++uses_; }

 private:
  ~GameCallback() = default;
  Function function_;
  uint32_t word0_;
  uint32_t word1_;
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
  uint8_t senderFlag = 0;
};

struct DamageOutcome {
  bool handled = false;
  uint32_t reply = 0;
  int32_t result = 0;
};

// Builds the DamageInfo, sends it with Creature::SendMessage and releases
// its handles; no target sends nothing and answers not handled. A source
// callback runs for result codes other than 0 and 1, then counts a use and
// its reference is released.
DamageOutcome SendDamage(const DamageRequest& request);

}  // namespace game
