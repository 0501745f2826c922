// The UI's named-animation player and the animation sets it plays.
//
// An animation set is read once from a record (docs/ui-animation.md gives
// the layout) into UIAnimationSet: named animations from the eleven-name
// table, each with a length, node tracks that move bound model targets away
// from their rest position, and colour curves that ApplyColour multiplies
// in. A UIAnimation plays one animation of its set at a time; "default",
// "heal" and "pulse" loop, the others end after their length.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/MemCategory.h"
#include "foundation/Matrix.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "ui/UIRecord.h"

namespace vrk {
class ModelSetInst;
}

// The eleven animation names, in table order.
enum UIAnimationName : int32_t {
  kUIAnimEnter = 0,
  kUIAnimDefault,
  kUIAnimExit,
  kUIAnimSelect,
  kUIAnimHeal,
  kUIAnimMoveNext,
  kUIAnimMovePrev,
  kUIAnimAlphaIn,
  kUIAnimAlphaOut,
  kUIAnimQuillMark,
  kUIAnimPulse,
  kUIAnimNameCount,
};
// The symbol of a table entry (interned once); the empty symbol outside it.
const vrk::Symbol& UIAnimationNameSymbol(int32_t index);

class UIAnimationSet : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
  static constexpr uint32_t kVersion = 1;
  // Record sizes (bytes) of the layout.
  static constexpr uint32_t kSetSize = 12;
  static constexpr uint32_t kAnimationSize = 24;
  static constexpr uint32_t kTrackSize = 12;
  static constexpr uint32_t kNodeKeySize = 16;
  static constexpr uint32_t kColourKeySize = 20;

  struct NodeKey {
    float time = 0.0f;
    vrk::Vector3 offset;
  };
  struct ColourKey {
    float time = 0.0f;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  };
  struct Track {
    vrk::Symbol node;
    std::vector<NodeKey> keys;
  };
  struct Animation {
    int32_t nameIndex = 0;
    vrk::Symbol name;
    float length = 0.0f;
    std::vector<Track> tracks;
    std::vector<ColourKey> colour;
  };

  // The set the record describes, or null with a report naming what (the
  // record's owner) when the record is damaged: a pointer or string outside
  // its block, an array that does not fit, a wrong version, a name outside
  // the table, a negative or non-finite length or key time, key times that
  // go back.
  static UIAnimationSet* Read(const UIRecord& record, const char* what);

  int32_t GetCount() const { return static_cast<int32_t>(animations_.size()); }
  const Animation* Find(const vrk::Symbol& name) const;
  const Animation& Get(int32_t i) const { return animations_[static_cast<size_t>(i)]; }

 private:
  bool ReadAnimation(const UIRecord& record, Animation& out, const char*& why);

  std::vector<Animation> animations_;
};

class UIAnimation : public vrk::CategoryAllocated<UIAnimation> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
  // Where a null definition takes its set from: the style sheet's animation
  // style of that name (installed by the style sheet; null: none).
  using StyleLookup = const UIAnimationSet* (*)(const vrk::Symbol& style);
  static void SetStyleLookup(StyleLookup lookup) { s_styleLookup = lookup; }

  // definition, else the style's set; flag is kept for the owner.
  UIAnimation(const UIAnimationSet* definition, const vrk::Symbol& style, bool flag);
  ~UIAnimation();
  UIAnimation(const UIAnimation&) = delete;
  UIAnimation& operator=(const UIAnimation&) = delete;

  // Without a set the player is useless: its owner deletes it.
  bool HasSet() const { return set_.Get() != nullptr; }
  bool GetFlag() const { return flag_; }

  // Binds target (not owned) to node; its present transform is its rest.
  void AddTarget(vrk::ModelSetInst* target, const vrk::Symbol& node);
  // The position the animation gives target now; false when not bound.
  bool FindTarget(const vrk::ModelSetInst* target, vrk::Vector3& position) const;
  // Every target back to its rest transform.
  void ResetTargets();

  // Starts the named animation from its beginning; false when the set has
  // none of that name.
  bool Play(const vrk::Symbol& name);
  // Stops the running animation when it has that name, targets to rest.
  void StopNamed(const vrk::Symbol& name);
  // Stops the running animation; restoreRest puts the targets back to
  // their rest transforms, else they stay where the animation left them.
  // reset also forgets the colour the animation gave.
  void Stop(bool restoreRest, bool reset);
  bool IsDone() const { return current_ == nullptr; }
  // No animation runs or the running one has this name.
  bool IsCurrent(const vrk::Symbol& name) const;
  const vrk::Symbol* GetCurrentName() const { return current_ ? &current_->name : nullptr; }
  float GetTime() const { return time_; }

  void Update(float seconds);
  // Multiplies alpha, then red, green and blue by the current colour
  // curve's values, when the animation has a colour curve.
  void ApplyColour(float rgba[4]) const;

 private:
  struct Target {
    vrk::ModelSetInst* model = nullptr;
    vrk::Symbol node;
    vrk::Matrix rest;
    vrk::Vector3 offset;
  };

  void Pose();
  void RestoreTargets();

  static StyleLookup s_styleLookup;
  vrk::RefPtr<UIAnimationSet> set_;
  const UIAnimationSet::Animation* current_ = nullptr;
  float time_ = 0.0f;
  bool colourValid_ = false;
  float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool flag_;
  std::vector<Target> targets_;
};
