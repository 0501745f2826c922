#include "ui/UIItemAnimation.h"

#include "foundation/DebugOutput.h"
#include "ui/UIAnimation.h"

bool LoadItemAnimation(UIElement& item, const UIRecord& record, uint32_t definitionSlot, uint32_t nameSlot,
                       const char* what) {
  UIRecord definition;
  const char* style = nullptr;
  uint32_t word = 0;
  if (!record.Word(definitionSlot, word) || !record.String(nameSlot, style) ||
      (word != 0 && !record.Array(definitionSlot, 1, UIAnimationSet::kSetSize, definition))) {
    vrk::ReportError("%s: animation outside its block\n", what);
    return false;
  }
  vrk::RefPtr<UIAnimationSet> set;
  if (word != 0) {
    set = UIAnimationSet::Read(definition, what);
    if (set.Get() == nullptr) return false;
  }
  if (set.Get() == nullptr && style == nullptr) return true;
  auto* player = new UIAnimation(set.Get(), vrk::Symbol(style != nullptr ? style : ""), false);
  if (player != nullptr && !player->HasSet()) {
    delete player;
    player = nullptr;
  }
  item.SetAnimation(player);
  return true;
}
