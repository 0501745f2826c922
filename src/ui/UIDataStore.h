// The UI data store: the values game code and the UI exchange, each under a
// 32-bit id, integers and floats in two separate maps (so one id may name
// one of each). Every value keeps a committed and a live copy, which lets a
// settings screen undo what the user changed. The store owns its values.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

template <class T>
class UIValue : public vrk::CategoryAllocated<UIValue<T>> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  explicit UIValue(T value) : saved(value), current(value) {}
  virtual ~UIValue() = default;
  // Widgets call it after they wrote current; nothing here.
  virtual void Changed() {}
  virtual void Commit() { saved = current; }
  virtual void Revert() { current = saved; }

  T saved;
  T current;
};
using UIIntValue = UIValue<int32_t>;
using UIFloatValue = UIValue<float>;

class UIDataStore : public vrk::Singleton<UIDataStore> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr vrk::MemCategory kContainerCategory = vrk::kMemQuillMark;  // 103
  // The build flags stored at creation.
  enum BuildFlag : uint32_t { kBuildFlag = 460, kClosedBeta = 461, kLanPressDemo = 462 };

  // The store with its build flags: 460 always 0, 461 and 462 1 when the
  // options "closedbeta" and "lanpressdemo" are non-zero numbers.
  static UIDataStore* Create();

  UIDataStore();
  ~UIDataStore();

  // Stores value (a new object) under id; the object there before is
  // deleted, unless it is the very same object (then nothing changes).
  void SetValue(uint32_t id, UIIntValue* value);
  void RemoveValue(uint32_t id);
  UIIntValue* GetValue(uint32_t id) const;
  void SetFloat(uint32_t id, UIFloatValue* value);
  void RemoveFloat(uint32_t id);
  UIFloatValue* GetFloat(uint32_t id) const;

  bool IsClosedBeta() const { return Flag(kClosedBeta); }
  bool IsLanPressDemo() const { return Flag(kLanPressDemo); }

 private:
  template <class V>
  using ValueMap = vrk::Map<uint32_t, V*>;
  template <class V>
  static void Set(ValueMap<V>& map, uint32_t id, V* value);
  template <class V>
  static void Remove(ValueMap<V>& map, uint32_t id);
  template <class V>
  static V* Find(const ValueMap<V>& map, uint32_t id);
  bool Flag(uint32_t id) const;

  ValueMap<UIIntValue> intValues_{kContainerCategory};
  ValueMap<UIFloatValue> floatValues_{kContainerCategory};
};
