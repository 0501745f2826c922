// A per-bone animation driver: layers a named procedural animation over an
// animation controller and keeps one entry per driven bone, each holding the
// last vector the bone was pushed with. Wind-blown flags push one bone per
// frame.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimController;

class AnimDriver : public CategoryAllocated<AnimDriver> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;

  struct Entry {
    int32_t bone = 0;
    Vector3 push;
  };

  AnimDriver(int32_t flags, AnimController* instance, const Symbol& name);
  virtual ~AnimDriver() = default;

  // Starts driving; pushes before the start are kept.
  void Start() { started_ = true; }
  // Every entry of the bone receives the vector; a bone not driven yet gets
  // an entry.
  void Push(int32_t bone, const Vector3& v);

  bool IsStarted() const { return started_; }
  int32_t GetFlags() const { return flags_; }
  AnimController* GetInstance() const { return instance_; }
  const Symbol& GetName() const { return name_; }
  const Array<Entry>& GetEntries() const { return entries_; }

 private:
  int32_t flags_;
  AnimController* instance_;
  Symbol name_;
  Array<Entry> entries_{kCategory};
  bool started_ = false;
};

}  // namespace vrk
