// The shape every AI behaviour shares, and the catalogue of the classes.
//
// An AI behaviour is a Behavior (memory category "Behaviors") followed by
// two brain words that both hold the AICore of the creature's TopLevelAI;
// AICore::AttachBehaviour sets them from the first word of the creation
// record, which every AI class begins with the core pointer (the rest of
// the record is the class's own). A class is identified by its factory's
// address, found through the catalogue by the behaviour's type name (a
// state made by Behavior::SetState records its parent's factory as its
// engine link, so the link does not tell): a parent checks its child's
// class before it reads the child's results. A behaviour reports that it is done by setting its
// finished flag (Behavior::SetInactive); its parent polls the flag in its own
// process step and moves on with Behavior::SetState, which destroys the
// finished child.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "world/creatures/Behavior.h"

namespace sp {

class AICore;

// The first word of every AI creation record.
struct AIParams {
  AICore* core = nullptr;
};

class AIBehavior : public vrk::Behavior {
 public:
  AICore* GetCore() const { return brain_[0].get(); }

 protected:
  friend class AICore;
  console::Ptr32<AICore> brain_[2];
};

// The class of an AI behaviour (the catalogue's factory of its type name),
// or null for any other behaviour or none.
vrk::BehaviorFactory AIClassOf(const vrk::Behavior* behaviour);

// One row of the catalogue: a type name and its factory.
struct AIBehaviorEntry {
  const char* typeName;
  vrk::BehaviorFactory factory;
};

// Every AI behaviour class, by type name.
const AIBehaviorEntry* AIBehaviorCatalogue();
int32_t AIBehaviorCatalogueCount();
// The factory of that type name (compared exactly), or null with a report
// naming the unknown type.
vrk::BehaviorFactory FindAIBehavior(const char* typeName);
// The type name of a factory of the catalogue, or null.
const char* AIBehaviorTypeName(vrk::BehaviorFactory factory);
// Whether the creature's main behaviour is the AI brain ("toplevelai").
bool IsAICreature(const vrk::Creature* creature);

// Registers the AI types that level data may name in the behaviour
// registry ("toplevelai"); how many.
int RegisterAIBehaviors();

}  // namespace sp
