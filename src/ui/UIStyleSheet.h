// The UI style sheet: the tune record "uistylesheet" holding four named
// collections that UI records refer to by name: model styles (whole model
// item records), animation-set styles, single-animation styles and clan
// colour sets. Layout (32-bit little-endian words, pointers in 32-bit
// slots of the record's block):
//   header (32 bytes): {pointer, count} for model styles, animation-set
//     styles, animation styles and clan colour sets, in that order
//   model style entry (56 bytes): a model item record, its name first
//   animation-set style entry (16 bytes): name, then an animation set
//     record (docs/ui-animation.md)
//   animation style entry (28 bytes): name, then an animation record
//   clan colour set entry (68 bytes): name, then four RGBA colours
//     (neutral, then teams 0, 1 and 2)
// Load checks every array and name against the block and reads every
// animation set, so a damaged style sheet fails its load with a report.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "ui/UIAnimation.h"
#include "ui/UIRecord.h"

class UIStyleSheet {
 public:
  static constexpr const char* kTuneName = "uistylesheet";
  static constexpr uint32_t kHeaderSize = 32;
  static constexpr uint32_t kModelStyleSize = 56;
  static constexpr uint32_t kAnimationSetStyleSize = 16;
  static constexpr uint32_t kAnimationStyleSize = 28;
  static constexpr uint32_t kClanColoursSize = 68;
  enum Collection { kModelStyles, kAnimationSetStyles, kAnimationStyles, kClanColours, kCollectionCount };

  // Takes the record "uistylesheet" from the tune data (the previous one
  // is released first); false, with nothing loaded, when there is none or
  // it is damaged. Installs the animation players' style lookup.
  static bool Load();
  // The same from a given record (null: nothing loaded, false).
  static bool LoadFrom(vrk::TuneData* record);
  static void Release();
  static bool IsLoaded() { return s_record.Get() != nullptr; }

  // The first entry of that name (C-string comparison, array order), or
  // an invalid view when none or nothing is loaded.
  static UIRecord FindModelStyle(const char* name);
  static UIRecord FindAnimationSetStyle(const char* name);
  static UIRecord FindAnimationStyle(const char* name);
  static UIRecord FindClanColours(const char* name);
  // The animation set of the first animation-set style of that name.
  static const UIAnimationSet* FindAnimationSet(const vrk::Symbol& name);

 private:
  static UIRecord Find(Collection which, const char* name);
  static bool Check(const UIRecord& whole, const char*& why);

  static vrk::RefPtr<vrk::TuneData> s_record;
};
