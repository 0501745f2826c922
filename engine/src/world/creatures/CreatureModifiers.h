// Timed creature modifiers: timed effects that scripts start on a target
// (the default target unless one is named), each of a numbered kind, kept
// for one creature through a weak reference, with the numbers it was built
// from. One modifier per target; the global scale stretches the time of the
// kinds that read it. The modifier manager takes the script's generic
// modifier commands.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Creature.h"

namespace vrk {

class TimedModifier {
 public:
  static constexpr int32_t kMaxWords = 16;

  // A modifier of kind for creature (null for kinds without one) built from
  // count argument words (floats and ints as they were passed; at most
  // kMaxWords are kept).
  TimedModifier(int32_t kind, Creature* creature, int32_t count, const int32_t* words);
  TimedModifier(const TimedModifier&) = delete;
  TimedModifier& operator=(const TimedModifier&) = delete;

  int32_t GetKind() const { return kind_; }
  // The creature, or null once it has died.
  Creature* GetCreature() const { return creature_.Get<Creature>(); }
  int32_t GetWordCount() const { return words_.GetCount(); }
  int32_t GetWord(int32_t i) const { return i >= 0 && i < words_.GetCount() ? words_[i] : 0; }
  float GetFloat(int32_t i) const;
  float GetElapsed() const { return elapsed_; }
  // Takes the numbers of other (a modifier of the same kind).
  void TakeParameters(const TimedModifier& other);
  // Advances the modifier's time; kinds 1, 3, 5, 6 and 8 scale it by the
  // global modifier scale.
  void Update(float dt);
  // True for the kinds that read the global scale.
  static bool ReadsScale(int32_t kind);

 private:
  int32_t kind_;
  WeakRef creature_;
  Array<int32_t> words_{kMemGame};
  float elapsed_ = 0.0f;
};

// The global factor that the scaled kinds read while they run (1.0 until a
// script sets it).
extern float s_modifierScale;

// Installs modifier for target (the default target when null); the
// modifier is owned from then on. When the target already has one of the
// same kind, that one takes the new one's numbers and the new one is
// deleted; otherwise the old one is deleted and the new one installed. A
// null modifier removes the target's modifier.
void SetCreatureModifier(TimedModifier* modifier, Creature* target);
// The target's modifier (default target for null), or null.
TimedModifier* GetCreatureModifier(Creature* target);
// Deletes every modifier (shutdown).
void ClearCreatureModifiers();
// Steps every installed modifier.
void UpdateCreatureModifiers(float dt);

// The global modifier manager: it takes the scripts' generic modifier
// commands (an argument count and the argument words).
class ModifierManager {
 public:
  static ModifierManager& Get();
  void Command(int32_t count, const int32_t* words);
  int32_t GetCommandCount() const { return commandCount_; }
  const Array<int32_t>& GetCommandWords() const { return words_; }
  void Reset();

 private:
  int32_t commandCount_ = 0;
  Array<int32_t> words_{kMemGame};
};

}  // namespace vrk
