#include "sp/scripting/Conversations.h"

#include "foundation/DebugOutput.h"
#include "sp/ai/AIBehavior.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

// The lines of a conversation, spoken in turn from the first member:
// {animation, passes} entries, an empty name ending each line.
struct LineEntry {
  const char* name;
  uint8_t passes;
};
constexpr LineEntry kScript[] = {
    {"talk_normal", 2}, {"talk_confident", 1}, {nullptr, 0},
    {"talk_negative", 1}, {"talk_normal", 1},  {nullptr, 0},
    {"talk_confident", 2}, {nullptr, 0},
};

// The conversation behaviour the creature's script runs, or null.
const Conversation* ConversationOf(vrk::Creature* creature) {
  // A creature on its way out (a map being left) is asked nothing.
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kUnbirthed;
  if (creature == nullptr || (creature->GetStateWord() & kGone) != 0) return nullptr;
  auto* script = dynamic_cast<MonsterScriptObject*>(creature->GetScriptObject());
  const vrk::Behavior* b = script != nullptr ? script->GetActivity() : nullptr;
  if (b == nullptr || AIClassOf(b) != &ConversationFactory || b->IsInactive() || b->IsDying()) return nullptr;
  return static_cast<const Conversation*>(b);
}

}  // namespace

ConversationManager& ConversationManager::Get() {
  static ConversationManager manager;
  return manager;
}

ConversationManager::Talk* ConversationManager::Find(uint32_t id) {
  for (Talk& t : talks_)
    if (t.id == id) return &t;
  return nullptr;
}

uint32_t ConversationManager::Join(vrk::Creature* self, vrk::Creature* partner) {
  if (self == nullptr || partner == nullptr || self == partner) return 0;
  for (Talk& t : talks_) {
    auto* a = t.members[0].Get<vrk::Creature>();
    auto* b = t.members[1].Get<vrk::Creature>();
    if (!((a == self && b == partner) || (a == partner && b == self))) continue;
    if (t.over) return 0;
    t.joined[a == self ? 0 : 1] = true;
    return t.id;
  }
  if (lines_.empty()) {
    // The sequences point into one table of entries, made once.
    entries_.reserve(std::size(kScript));
    for (const LineEntry& e : kScript) {
      TalkEntry entry;
      if (e.name != nullptr) entry.name = vrk::Symbol(e.name);
      entry.repeats = e.passes;
      entries_.push_back(entry);
    }
    uint32_t start = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].name.IsEmpty()) continue;
      lines_.push_back(TalkSequence{i - start, entries_.data() + start});
      start = i + 1;
    }
  }
  Talk talk;
  talk.id = nextId_++;
  talk.members[0] = self->GetWeakRef();
  talk.members[1] = partner->GetWeakRef();
  talk.joined[0] = true;
  talks_.push_back(std::move(talk));
  return talks_.back().id;
}

bool ConversationManager::SpeakerDone(const Talk& talk) const {
  if (talk.line < 0) return true;
  const Conversation* speaker = ConversationOf(talk.members[talk.line % 2].Get<vrk::Creature>());
  return speaker == nullptr || speaker->GetSequence() == nullptr;
}

void ConversationManager::Update(uint32_t id, vrk::Creature* caller) {
  Talk* talk = Find(id);
  if (talk == nullptr || talk->over || caller != talk->members[0].Get<vrk::Creature>()) return;
  vrk::Creature* members[2] = {talk->members[0].Get<vrk::Creature>(), talk->members[1].Get<vrk::Creature>()};
  if (members[0] == nullptr || members[1] == nullptr) {
    End(*talk, "a member is gone");
    return;
  }
  if (!talk->joined[0] || !talk->joined[1] || ConversationOf(members[0]) == nullptr ||
      ConversationOf(members[1]) == nullptr) {
    return;
  }
  if (!talk->started) {
    talk->started = true;
    vrk::GetDebugStream().Printf("conversation %u: %s and %s\n", id, members[0]->GetName().GetText(),
                                 members[1]->GetName().GetText());
    for (int i = 0; i < 2; ++i) {
      ConversationPartner partner;
      partner.creature = members[1 - i];
      members[i]->SendMessage(vrk::CreatureMessage(ConversationPartner::kId, ConversationPartner::kMode, &partner));
    }
  }
  if (!SpeakerDone(*talk)) return;
  ++talk->line;
  if (talk->line >= static_cast<int32_t>(lines_.size())) {
    End(*talk, "over");
    return;
  }
  vrk::Creature* speaker = members[talk->line % 2];
  vrk::GetDebugStream().Printf("conversation %u: %s says line %d\n", id, speaker->GetName().GetText(), talk->line);
  TalkingSequence say;
  say.sequence = &lines_[static_cast<size_t>(talk->line)];
  speaker->SendMessage(vrk::CreatureMessage(TalkingSequence::kId, TalkingSequence::kMode, &say));
}

void ConversationManager::End(Talk& talk, const char* why) {
  if (talk.over) return;
  talk.over = true;
  vrk::GetDebugStream().Printf("conversation %u: %s\n", talk.id, why);
  for (vrk::WeakRef& member : talk.members) {
    // Only a member still in the conversation is told (not one leaving).
    auto* creature = member.Get<vrk::Creature>();
    if (ConversationOf(creature) != nullptr) {
      creature->SendMessage(vrk::CreatureMessage(aimsg::kConversationOver, 0, nullptr));
    }
  }
}

void ConversationManager::StopIfCurrent(uint32_t id) {
  if (Talk* talk = Find(id)) End(*talk, "a member left");
}

}  // namespace sp
