// The conversation system of campaign's creature scripting: two creatures
// that are told to talk to each other join one conversation; once both are
// in it, each is told its partner and the lines are handed out in turn
// (each a sequence of talking animations for its speaker); after the last
// line both are told that the conversation is over. A member taken out of
// the conversation before then ends it for the other one, and a pair
// whose conversation ended does not start it again.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/WeakRef.h"
#include "sp/ai/Conversation.h"

namespace vrk {
class Creature;
}

namespace sp {

class ConversationManager {
 public:
  static ConversationManager& Get();

  // The conversation the creature holds with the partner (made on first
  // use); 0 when that pair's conversation is over or either is missing.
  uint32_t Join(vrk::Creature* self, vrk::Creature* partner);
  // Runs the conversation one step; only its first member's call counts.
  void Update(uint32_t id, vrk::Creature* caller);
  // A member left: the conversation ends for the other one.
  void StopIfCurrent(uint32_t id);

 private:
  struct Talk {
    uint32_t id = 0;
    vrk::WeakRef members[2];
    bool joined[2] = {false, false};
    bool started = false;
    bool over = false;
    int32_t line = -1;
  };
  Talk* Find(uint32_t id);
  void End(Talk& talk, const char* why);
  bool SpeakerDone(const Talk& talk) const;

  std::vector<Talk> talks_;
  std::vector<TalkEntry> entries_;
  std::vector<TalkSequence> lines_;
  uint32_t nextId_ = 1;
};

}  // namespace sp
