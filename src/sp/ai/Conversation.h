// "conversation": the state of an AI creature in a scripted conversation.
// The conversation system starts it and drives it with messages: the
// partner to face (0x70013), sequences of talking animations (0x70015),
// single animations (0x70017) and the end (0x70012). The creature keeps
// turned to its partner (or to the heading it had at the start), plays the
// sequence entry by entry, and tells the conversation system when it is
// taken out of a conversation that has not ended.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AIMessages.h"

namespace sp {

// One entry of a talking sequence: an animation and how many passes of it.
struct TalkEntry {
  vrk::Symbol name;
  uint8_t repeats = 0;
  uint8_t unused = 0;
};

// A sequence of talking animations (the conversation system's).
struct TalkSequence {
  uint32_t count = 0;
  const TalkEntry* entries = nullptr;
};

struct ConversationParams {
  AICore* core = nullptr;
  uint32_t conversation = 0;
};

// 0x70013, 0x70015 and 0x70017.
struct ConversationPartner {
  static constexpr uint32_t kId = aimsg::kConversationPartner;
  static constexpr int32_t kMode = 0;
  vrk::Creature* creature = nullptr;
};
struct TalkingSequence {
  static constexpr uint32_t kId = aimsg::kTalkingSequence;
  static constexpr int32_t kMode = 0;
  const TalkSequence* sequence = nullptr;
};
struct ConversationAnimation {
  static constexpr uint32_t kId = aimsg::kConversationAnimation;
  static constexpr int32_t kMode = 0;
  vrk::Symbol name;
};

class Conversation : public AIBehavior {
 public:
  static constexpr float kFastTurn = 3.1415927f;
  static constexpr float kSlowTurn = 0.31415927f;

  vrk::String GetTypeName() const override;  // "conversation"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // The heading after turning from current towards wanted for dt seconds.
  static float TurnHeading(float current, float wanted, float dt);
  // The entry after line (from the start when fromStart), skipping entries
  // without a name or passes; false when none remains.
  static bool NextEntry(const TalkSequence& sequence, bool fromStart, uint8_t line, uint8_t& next);

  const TalkSequence* GetSequence() const { return sequence_; }
  uint8_t GetLine() const { return line_; }
  uint8_t GetRepeatsLeft() const { return repeatsLeft_; }
  bool HasEnded() const { return ended_ != 0; }
  vrk::Creature* GetPartner() const { return partner_.Get<vrk::Creature>(); }

 private:
  void SetPartner(vrk::Creature* partner);
  void StepSequence(bool fromStart);
  void Process(float dt);

  uint32_t conversation_ = 0;
  vrk::WeakRef partner_;
  float heading_ = 0.0f;
  uint8_t ended_ = 0;
  const TalkSequence* sequence_ = nullptr;
  uint8_t line_ = 0;
  uint8_t repeatsLeft_ = 0;
};

vrk::Behavior* ConversationFactory(vrk::Creature* owner);

}  // namespace sp
