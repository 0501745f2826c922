// Datasets: the replicated fields of a DO class. The master of a DO owns
// the authoritative copy and sends it: whole, behind a presence byte, in the
// creation request of each new duplica, and one dataset at a time in an
// UPDATE when it changes. Each (class, dataset index) has a descriptor with
// an update protocol (how the dataset is written, read and sent) and an
// ordered list of global update filters (whether an update goes out at all).
//
// Dataset indexes are 8-bit and run from 1 in the class nearest RootDO that
// declares datasets, continuing in each derived class. A class writes and
// reads its own datasets in ascending index and then its base class's, so
// a creation message holds the most derived class's datasets first.
//
// A received dataset is read into a copy and only then stored: one that is
// cut short, or holds a float that is not finite, changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Core/PerfCounter.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/Plugins/Message.h"

namespace Kit {

class DuplicatedObject;
class Message;

// How one dataset is written, read and sent.
class UpdateProtocol : public RootObject {
 public:
  virtual ~UpdateProtocol() = default;
  // Whether the protocol sends its updates itself (CustomUpdate).
  virtual bool HasCustomUpdate() const { return false; }
  // The protocol's own update of a master's dataset: the recipients.
  virtual uint32_t CustomUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time) {
    (void)object, (void)dataset, (void)index, (void)time;
    return 0;
  }
  virtual bool IsReliable(DuplicatedObject* object, DataSetBase* dataset, uint8_t index) = 0;
  // full: 1 in a creation message, 0 in an UPDATE.
  virtual bool AddToMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time,
                            Message& message, bool full) = 0;
  virtual bool ExtractFromMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, Message& message,
                                  bool full) = 0;
  // A duplica's dataset brought up to time; false when the type has
  // nothing to bring up.
  virtual bool Refresh(DuplicatedObject* object, DataSetBase* dataset, const Time& time) {
    (void)object, (void)dataset, (void)time;
    return false;
  }
};

// A dataset type T with `bool Write(Message&) const` and `bool
// Read(Message&)`, its fields in declaration order.
template <class T>
class BasicUpdateProtocol : public UpdateProtocol {
 public:
  bool IsReliable(DuplicatedObject*, DataSetBase*, uint8_t) override { return true; }
  bool AddToMessage(DuplicatedObject*, DataSetBase* dataset, uint8_t, const Time&, Message& message, bool) override {
    return static_cast<const T*>(dataset)->Write(message);
  }
  bool ExtractFromMessage(DuplicatedObject*, DataSetBase* dataset, uint8_t, Message& message, bool) override {
    T copy = *static_cast<T*>(dataset);
    if (!copy.Read(message)) return false;
    *static_cast<T*>(dataset) = copy;
    return true;
  }
};

// A float of a dataset: one that is NaN or infinite does not read.
bool ExtractFiniteFloat(Message& message, float& value);

class GlobalUpdateFilter : public RootObject {
 public:
  virtual ~GlobalUpdateFilter() = default;
  virtual bool AllowUpdate(DuplicatedObject* object, DataSetBase* dataset, const Time& time) = 0;
  virtual void OnUpdateSent(DuplicatedObject* object, DataSetBase* dataset, const Time& time, uint32_t recipients) {
    (void)object, (void)dataset, (void)time, (void)recipients;
  }
};

// The dataset travels in creation messages only.
class ConstFilter : public GlobalUpdateFilter {
 public:
  bool AllowUpdate(DuplicatedObject*, DataSetBase*, const Time&) override { return false; }
};

// Updates only when the dataset's changed mark (its member m_byChanged) is
// set, which a sent update clears.
template <class T>
class DataSetChangedFilter : public GlobalUpdateFilter {
 public:
  bool AllowUpdate(DuplicatedObject*, DataSetBase* dataset, const Time&) override {
    return static_cast<T*>(dataset)->m_byChanged != 0;
  }
  void OnUpdateSent(DuplicatedObject*, DataSetBase* dataset, const Time&, uint32_t) override {
    static_cast<T*>(dataset)->m_byChanged = 0;
  }
};

// Counts the updates of a dataset type.
class DataSetPerfCounterFilter : public GlobalUpdateFilter {
 public:
  explicit DataSetPerfCounterFilter(DataSetPerfCounters* counters) : counters_(counters) {}
  bool AllowUpdate(DuplicatedObject*, DataSetBase*, const Time&) override { return true; }
  void OnUpdateSent(DuplicatedObject*, DataSetBase*, const Time&, uint32_t recipients) override;

 private:
  DataSetPerfCounters* counters_;
};

class DataSetDescriptor : public RootObject {
 public:
  DataSetDescriptor() = default;
  DataSetDescriptor(const DataSetDescriptor&) = delete;
  DataSetDescriptor& operator=(const DataSetDescriptor&) = delete;
  // The filters in list order, then the protocol.
  virtual ~DataSetDescriptor();

  // Takes the filter over, at the end of the list.
  void AddUpdateHandler(GlobalUpdateFilter* filter);
  // Takes the protocol over; the one it replaces is deleted.
  void SetUpdateProtocol(UpdateProtocol* protocol);
  UpdateProtocol* GetUpdateProtocol() const { return protocol_; }
  size_t GetFilterCount() const { return filters_.size(); }

  // Sends an update of a master's dataset when every filter allows it and
  // the DO has duplicas; the filters are told how many stations it went to.
  void UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time);
  // The dataset in a creation message: presence byte 1, then written whole.
  bool AddToMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, Message& message);
  // A presence byte of 0 leaves the dataset as it is.
  bool ExtractFromMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, Message& message);
  bool ExtractUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, Message& message);
  // A new UPDATE of the dataset (the caller owns it).
  Message* BuildUpdateMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time);
  bool WriteUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time,
                   Message& message);

 private:
  std::vector<GlobalUpdateFilter*> filters_;
  UpdateProtocol* protocol_ = nullptr;
};

// The operation that applies received dataset state to a duplica: one
// UPDATE (by index), or every dataset of a creation request.
class UpdateDataSetOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 4;
  UpdateDataSetOperation(DOHandle origin, DuplicatedObject* object, uint8_t index, Message* message);
  // Every dataset.
  UpdateDataSetOperation(DOHandle origin, DuplicatedObject* object, Message* message);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "UpdateDataSet"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return true; }
  bool ConcernsDataSet(uint8_t index) const override { return all_ || index == index_; }

  bool IsAllDataSets() const { return all_; }
  uint8_t GetDataSetIndex() const { return index_; }
  Message* GetMessage() const { return message_; }

 private:
  bool all_;
  uint8_t index_;
  Message* message_;
};

// One dataset of a class, as its object part finds it in a DO.
struct DataSetSlot {
  uint8_t index;
  DataSetBase* (*get)(DuplicatedObject* object);
};

// The five dataset operations of a class over its own datasets (slots, in
// ascending index), handing everything else to Parent's (the parent's
// object part, ending at _DO_RootDO). A generated object part X declares
// its slots and forwards its statics here.
template <class Parent>
struct DataSetChain {
  static DataSetDescriptor* Find(uint32_t classId, uint8_t index) {
    DOClass* c = DOClass::FindDOClass(classId);
    return c != nullptr ? c->GetDataSetDescriptor(index) : nullptr;
  }
  static void AddAll(uint32_t classId, const DataSetSlot* slots, size_t n, DuplicatedObject* o, DOHandle station,
                     Message* m) {
    for (size_t i = 0; i < n; ++i) {
      if (DataSetDescriptor* d = Find(classId, slots[i].index)) d->AddToMessage(o, slots[i].get(o), slots[i].index, *m);
    }
    Parent::AddDataSetsToMessage(o, station, m);
  }
  static void ExtractAll(uint32_t classId, const DataSetSlot* slots, size_t n, DuplicatedObject* o, Message* m) {
    for (size_t i = 0; i < n; ++i) {
      if (DataSetDescriptor* d = Find(classId, slots[i].index))
        d->ExtractFromMessage(o, slots[i].get(o), slots[i].index, *m);
    }
    Parent::ExtractDataSetsFromMessage(o, m);
  }
  static bool ExtractUpdate(uint32_t classId, const DataSetSlot* slots, size_t n, DuplicatedObject* o, Message* m,
                            uint8_t index) {
    for (size_t i = 0; i < n; ++i) {
      if (slots[i].index != index) continue;
      DataSetDescriptor* d = Find(classId, index);
      return d != nullptr && d->ExtractUpdate(o, slots[i].get(o), index, *m);
    }
    return Parent::ExtractDataSetUpdate(o, m, index);
  }
  static bool Update(uint32_t classId, const DataSetSlot* slots, size_t n, DuplicatedObject* o, DataSetBase* ds,
                     const Time& time) {
    for (size_t i = 0; i < n; ++i) {
      DataSetBase* own = slots[i].get(o);
      if (ds != nullptr && ds != own) continue;
      if (DataSetDescriptor* d = Find(classId, slots[i].index)) d->UpdateDataSet(o, own, slots[i].index, time);
      if (ds != nullptr) return true;
    }
    return Parent::UpdateDataSet(o, ds, time);
  }
  static bool Refresh(uint32_t classId, const DataSetSlot* slots, size_t n, DuplicatedObject* o, DataSetBase* ds,
                      const Time& time) {
    for (size_t i = 0; i < n; ++i) {
      DataSetBase* own = slots[i].get(o);
      if (ds != nullptr && ds != own) continue;
      DataSetDescriptor* d = Find(classId, slots[i].index);
      const bool refreshed = d != nullptr && d->GetUpdateProtocol() != nullptr &&
                             d->GetUpdateProtocol()->Refresh(o, own, time);
      if (ds != nullptr) return refreshed;
    }
    return Parent::RefreshDataSet(o, ds, time);
  }
};

// Declares dataset index of a class: its descriptor with protocol and, in
// order, the filters (the descriptor owns them all).
void DeclareDataSet(DOClass* c, uint8_t index, UpdateProtocol* protocol,
                    std::initializer_list<GlobalUpdateFilter*> filters = {});

}  // namespace Kit
