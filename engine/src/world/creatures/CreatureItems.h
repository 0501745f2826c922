// Script-made items of a creature: marks that scripts attach to their
// creature (two placed and coloured ends, a count, flags and a value),
// kept as a chain in the creature's component of key 9 and addressed by
// the id the script gave.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "world/creatures/Creature.h"

namespace vrk {

class CreatureItem {
 public:
  static constexpr int32_t kMaxCount = 128;

  struct Color {
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

  // count is limited to kMaxCount (compared as unsigned, so a negative
  // count also becomes kMaxCount).
  CreatureItem(int32_t id, const Vector4& position1, const Color& color1, int32_t mode, const Vector4& position2,
               const Color& color2, bool flag, float width, float value, int32_t count);
  CreatureItem(const CreatureItem&) = delete;
  CreatureItem& operator=(const CreatureItem&) = delete;

  int32_t GetId() const { return id_; }
  float GetValue() const { return value_; }
  void SetValue(float value) { value_ = value; }
  int32_t GetCount() const { return count_; }
  int32_t GetMode() const { return mode_; }
  bool GetFlag() const { return flag_; }
  float GetWidth() const { return width_; }
  const Vector4& GetPosition(int i) const { return i == 0 ? position1_ : position2_; }
  const Color& GetColor(int i) const { return i == 0 ? color1_ : color2_; }
  CreatureItem* GetNext() const { return next_.get(); }

  // Category Creature from the default allocator.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  friend class CreatureItemChain;

  int32_t id_;
  Vector4 position1_;
  Color color1_;
  int32_t mode_;
  Vector4 position2_;
  Color color2_;
  bool flag_;
  float width_;
  float value_;
  int32_t count_;
  console::Ptr32<CreatureItem> next_;
};

// The chain of a creature's items (component key 9); it owns the items.
class CreatureItemChain : public CreatureComponent {
 public:
  ~CreatureItemChain() override;

  CreatureItem* GetHead() const { return head_.get(); }
  // The item with that id, or null.
  CreatureItem* Find(int32_t id) const;
  int32_t GetCount() const;

  // Appends item at the end of the chain.
  static void Append(CreatureItemChain* chain, CreatureItem* item);
  // Unlinks and deletes the item with that id from the creature's chain and
  // stores the new head; nothing when there is none.
  static void Remove(Creature* creature, int32_t id);
  // The creature's chain; created and set as its component when absent and
  // create is true.
  static CreatureItemChain* Of(Creature* creature, bool create);

 private:
  console::Ptr32<CreatureItem> head_;
};

}  // namespace vrk
