// The UI data store: values the screens show and edit, by name. It reads
// the edition switches "closedbeta" and "lanpressdemo" when it is made.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

// An integer setting under a numeric id: the committed value and the live
// one that widgets and game code read and write.
class UIIntValue : public vrk::CategoryAllocated<UIIntValue> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  explicit UIIntValue(int32_t value) : saved(value), current(value) {}
  virtual ~UIIntValue() = default;
  int32_t saved;
  int32_t current;
};

class UIDataStore : public vrk::Singleton<UIDataStore> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;

  UIDataStore();
  ~UIDataStore();

  // Integer settings by id (the game options among them): the store owns
  // every value; setting an id again deletes the old value.
  void SetValue(uint32_t id, UIIntValue* value);
  void RemoveValue(uint32_t id);
  // The value of the id, or null.
  UIIntValue* GetValue(uint32_t id) const;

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
  vrk::Map<uint32_t, UIIntValue*> intValues_{vrk::kMemStlMap};
};
