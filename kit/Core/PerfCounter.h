// Performance counters: named diagnostic counts and samples, each linked
// into one process-wide list while it exists. They change no behaviour.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"
#include "kit/Core/Time.h"

namespace Kit {

class PerfCounter : public RootObject {
 public:
  PerfCounter(const char* name, const Time& created);
  PerfCounter(const PerfCounter&) = delete;
  PerfCounter& operator=(const PerfCounter&) = delete;
  // Unlinks the counter from the list.
  ~PerfCounter();

  void SetName(const char* name) { name_ = String(name); }
  const String& GetName() const { return name_; }
  void Increment() { ++count_; }
  // Records one sample taken at time.
  void AddSample(int64_t value, const Time& time);

  uint64_t GetCount() const { return count_; }
  int64_t GetLastSample() const { return last_; }
  int64_t GetSampleTotal() const { return total_; }
  Time GetLastSampleTime() const { return lastTime_; }
  Time GetCreationTime() const { return created_; }

  // The counters that exist now, and the first one named name (or null).
  static uint32_t GetCounterCount();
  static PerfCounter* Find(const char* name);

 private:
  String name_;
  Time created_;
  uint64_t count_ = 0;
  int64_t last_ = 0;
  int64_t total_ = 0;
  Time lastTime_;
  PerfCounter* prev_ = nullptr;
  PerfCounter* next_ = nullptr;
};

// The counters of one dataset type: a copy of the type name and two counters
// that its initialisation makes; before that there are none.
class DataSetPerfCounters : public RootObject {
 public:
  explicit DataSetPerfCounters(const char* typeName) : typeName_(typeName) {}
  DataSetPerfCounters(const DataSetPerfCounters&) = delete;
  DataSetPerfCounters& operator=(const DataSetPerfCounters&) = delete;
  ~DataSetPerfCounters();

  // Makes the two counters "<type>,UpdatesThatTrigeredMessages" and
  // "<type>,MessagesSent".
  void Initialize();
  // Deletes them.
  void Release();
  // An update that went to n stations: one more update that triggered
  // messages when n is not 0, and n more messages.
  void CountUpdate(uint32_t n);
  // The command of a dataset type's counter function: 0 initialises them
  // once, 1 releases them, anything else does nothing.
  void Command(int command);

  const String& GetTypeName() const { return typeName_; }
  bool IsInitialized() const { return initialized_; }
  PerfCounter* GetUpdateCounter() const { return updates_; }
  PerfCounter* GetSizeCounter() const { return sizes_; }

 protected:
  String typeName_;
  PerfCounter* updates_ = nullptr;
  PerfCounter* sizes_ = nullptr;
  bool initialized_ = false;
};

}  // namespace Kit
