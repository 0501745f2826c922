// The UI data store: values the screens show and edit, by name. It reads
// the edition switches "closedbeta" and "lanpressdemo" when it is made.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

class UIDataStore : public vrk::Singleton<UIDataStore> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;

  UIDataStore();

  bool IsClosedBeta() const { return closedBeta_; }
  bool IsLanPressDemo() const { return lanPressDemo_; }
  // Stores value under name (replacing an earlier one).
  void SetValue(const vrk::Symbol& name, int32_t value) { values_[name] = value; }
  // The value of name, or def when none is stored.
  int32_t GetValue(const vrk::Symbol& name, int32_t def) const;
  int GetValueCount() const { return static_cast<int>(values_.size()); }

 private:
  bool closedBeta_;
  bool lanPressDemo_;
  vrk::Map<vrk::Symbol, int32_t, vrk::SymbolIndexLess> values_{vrk::kMemStlMap};
};
