// ResourceRef: how a birth hands a creature its behaviour parameters. Either
// a counted reference to a shared record whose data block is the parameters
// (a class's default parameters, a placed entity's properties), or an object
// the caller made for this one creature, which whoever owns it last deletes.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/TuneData.h"

namespace vrk {

// Behaviour parameters made for one creature; deleted through the base.
class BehaviorParameters {
 public:
  BehaviorParameters() = default;
  BehaviorParameters(const BehaviorParameters&) = delete;
  BehaviorParameters& operator=(const BehaviorParameters&) = delete;
  virtual ~BehaviorParameters();
};

class ResourceRef {
 public:
  ResourceRef() = default;
  ResourceRef(const ResourceRef&) = delete;
  ResourceRef& operator=(const ResourceRef&) = delete;
  // Deletes an owned object and releases the shared record.
  ~ResourceRef() { Reset(); }

  // The shared form: a new count on record (null gives an empty reference).
  static void MakeShared(ResourceRef& out, TuneData* record);
  // The owned form: the reference deletes object unless it is taken over.
  static void MakeOwned(ResourceRef& out, BehaviorParameters* object);

  // The shared record's data block when there is a shared record, else the
  // object.
  const void* Get() const;
  bool Owns() const { return owns_ != 0; }
  TuneData* GetShared() const { return shared_.Get(); }

  // Deletes an owned object, releases the shared record; empty afterwards.
  void Reset();
  // Takes the shared record (with a new count), the owns flag and the object
  // from other and clears other's owns flag, so that exactly one side
  // deletes the object.
  void TakeOver(ResourceRef& other);

 private:
  RefPtr<TuneData> shared_;
  uint8_t owns_ = 0;
  BehaviorParameters* object_ = nullptr;
};

}  // namespace vrk
