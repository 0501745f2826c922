// What the generated DO classes and dataset types stand on: the nested
// field classes (positions, sticky positions, score counters, the map
// cycle ...), the checked readers every decoder uses, the wire
// quantisation of positions and angles, and the records that list what
// the generated classes declare.
//
// Every class here writes and reads its wire form field by field
// (Write/Read on a Kit::Message) and states the fewest bytes it takes
// (kMinWireSize), which bounds the counts a decoder accepts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "foundation/UTF8String.h"
#include "kit/Core/PerfCounter.h"
#include "kit/Core/String.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"

namespace ddl {

// The most elements a decoder takes for one container, whatever the
// message holds.
constexpr int32_t kMaxElements = 4096;

// Bytes not yet read.
uint32_t Remaining(const Kit::Message& m);
// A count of elements of at least minSize bytes each: refused when negative,
// above kMaxElements or more than the rest of the message can hold, with
// the message's result a failure (out of range, or an overrun) and the
// read position before the count.
bool ReadCount(Kit::Message& m, int32_t& count, uint32_t minSize);
bool ReadHandle(Kit::Message& m, Kit::DOHandle& handle);
// A length of 0 (no text) reads and leaves text unchanged.
bool ReadString(Kit::Message& m, Kit::String& text);
// "<class name> <value in hex>".
void FormatHandle(const Kit::DOHandle& handle, Kit::String& out);
// A counted type's counters: phase 0 makes them once, phase 1 releases
// them (false when there were none), any other phase does nothing.
bool DeclareCounters(Kit::DataSetPerfCounters& counters, uint8_t& declared, uint32_t phase);

// A remote call that a receiver refuses: traced as "<call> refused on
// <handle>: <why>"; false.
bool Refuse(const char* call, const Kit::DOHandle& target, const char* why);
// The master of target runs what only the master may do; a call that
// reached a duplica is refused.
bool OnMaster(const char* call, const Kit::DuplicatedObject& target);

// The flags of a class's own request context: to the master, only while no
// other call on the object is pending there, kept for a resend when the
// master moves, one-way.
constexpr uint32_t kRequestContextFlags = 0x80 | 0x100 | 0x400 | 0x4;
// Before a request on a class's own context: false while its previous
// request is in progress (nothing is sent); a finished one is reset.
bool ReadyForRequest(Kit::RMCContext& context);

// --- quantisation: clamped to the target's range first, halves rounded
// away from zero; NaN gives 0.
int16_t ToInt16(float value);
int8_t ToInt8(float value);
// Radians in steps of pi/128 (the single-precision 40.743664).
int8_t AngleToInt8(float radians);
// Pitch in steps of 3pi/512 (54.324886).
int8_t PitchToInt8(float radians);
// A yaw kept continuous across turns: the previous stored value plus the
// change to radians, wrapped into (-pi, pi], in steps of pi/128.
int16_t ContinuousAngle16(int16_t previous, float radians);

}  // namespace ddl

// A position as three whole world units.
struct NetPos3 {
  static constexpr uint32_t kMinWireSize = 6;
  int16_t x = 0, y = 0, z = 0;
  void Set(float wx, float wy, float wz);
  bool Write(Kit::Message& m) const;
  bool Read(Kit::Message& m);
  bool operator==(const NetPos3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Where a thrown object stuck; the kind selects the parts that travel.
struct StickyPos {
  static constexpr uint32_t kMinWireSize = 1;
  NetPos3 position;
  int8_t direction[3] = {0, 0, 0};
  Kit::DOHandle attached;
  uint32_t attachIndex = 0xFFFFFFFFu;
  uint32_t kind = 0;
  void Reset();
  bool Write(Kit::Message& m) const;
  // Resets, then reads the kind and what it selects.
  bool Read(Kit::Message& m);
  bool operator==(const StickyPos& o) const;
};

// One capture point: owner and linked flag, held wide, sent as bytes.
struct AssaultPoint {
  static constexpr uint32_t kMinWireSize = 2;
  int32_t owner = 0;
  int32_t linked = 0;
  bool Write(Kit::Message& m) const;
  bool Read(Kit::Message& m);
  bool operator==(const AssaultPoint& o) const { return owner == o.owner && linked == o.linked; }
};

// The four score counters of a persona or a team.
struct ScoreCounters {
  static constexpr uint32_t kMinWireSize = 8;
  uint16_t deaths = 0, kills = 0, suicides = 0, objectives = 0;
  bool Write(Kit::Message& m) const;
  bool Read(Kit::Message& m);
  bool operator==(const ScoreCounters& o) const {
    return deaths == o.deaths && kills == o.kills && suicides == o.suicides && objectives == o.objectives;
  }
};

// A clan tag: int32 byte length, then the bytes.
struct Utf8Text {
  static constexpr uint32_t kMinWireSize = 4;
  vrk::UTF8String text;
  bool Write(Kit::Message& m) const;
  bool Read(Kit::Message& m);
  bool operator==(const Utf8Text& o) const;
};

// A list of int32 values that logs its changes. The map cycle always
// travels whole (the full form: the count, then the values); the delta form
// (a mode byte 0 and the log, or 1 and the full form) is what a sender of
// changes alone would use.
class LoggedVector {
 public:
  static constexpr uint32_t kMinWireSize = 4;
  struct Entry {
    uint8_t kind;
    int32_t index;
    uint32_t value;
    uint32_t count;
    bool operator==(const Entry& o) const {
      return kind == o.kind && index == o.index && value == o.value && count == o.count;
    }
  };
  // Entry kinds a received log applies; any other stops it.
  static constexpr uint8_t kAppend = 8;
  static constexpr uint8_t kRemoveLast = 10;
  static constexpr uint8_t kInsert = 11;
  static constexpr uint8_t kInsertCopies = 12;  // count copies at index - count
  static constexpr uint8_t kNothing = 13;
  static constexpr uint8_t kRemoveAt = 14;
  static constexpr uint8_t kRemoveAll = 15;
  static constexpr uint8_t kSetValue = 16;
  // An entry's wire size: kind byte, index, value, count.
  static constexpr uint32_t kEntryWireSize = 13;

  // Pending modifications: a value written through a reference, until
  // RecordPending logs it.
  static constexpr uint8_t kPendingNone = 0;
  static constexpr uint8_t kPendingLast = 4;
  static constexpr uint8_t kPendingFirst = 5;
  static constexpr uint8_t kPendingCursor = 16;
  static constexpr uint8_t kPendingIndex = 17;

  // False (nothing added) once the container holds as many values as a
  // receiver takes.
  bool Append(int32_t value);
  void Clear() { values_.clear(); }
  size_t Size() const { return values_.size(); }
  int32_t operator[](size_t i) const { return values_[i]; }

  // Writable references; a value written through one is logged by
  // RecordPending. Where there is no such value (an empty container, an
  // index past the end, the cursor at the end) the reference is to a
  // scratch value and nothing is pending.
  int32_t& At(size_t i);
  int32_t& Back();
  int32_t& Front();
  // The position cursor: the element it stands on, by number.
  void SeekCursor(size_t number) { cursor_ = number; }
  void AdvanceCursor() { ++cursor_; }
  size_t GetCursor() const { return cursor_; }
  bool CursorAtEnd() const { return cursor_ >= values_.size(); }
  int32_t& AtCursor();

  // The pending change as a "set the value at an index" entry (the last
  // index, index 0, the cursor's element number or the index written) with
  // the element's current value and count 1, at the front of the log; then
  // nothing is pending. True.
  bool RecordPending();
  uint8_t GetPendingKind() const { return pendingKind_; }
  const std::list<Entry>& GetLog() const { return log_; }

  bool Write(Kit::Message& m) const;
  // Replaces every value.
  bool Read(Kit::Message& m);
  bool operator==(const LoggedVector& o) const { return values_ == o.values_; }

  // --- the delta form
  // The next delta-or-full write sends the full form.
  void ForceFullSend(bool on) { fullSend_ = on ? 1 : 0; }
  // The log holds at least as many entries as there are values: the full
  // form is no longer than the delta.
  bool IsLogTooLong() const { return log_.size() >= values_.size(); }
  // The entry count, then every entry, oldest first.
  bool WriteLog(Kit::Message& m) const;
  // A log as WriteLog writes it, oldest first; a count the message cannot
  // hold is refused.
  static bool ReadLog(Kit::Message& m, std::vector<Entry>& entries);
  // Applies entries oldest first and stops at a kind it does not know. An
  // index outside the values, or a length past the decoders' bound,
  // refuses the whole log and changes nothing.
  bool ApplyLog(const std::vector<Entry>& entries);
  // Mode 0 and the log, unless the log is too long or a full send is
  // forced: then mode 1 and the full form.
  bool WriteDeltaOrFull(Kit::Message& m) const;
  // Either form; another mode, or a log that does not apply, changes
  // nothing.
  bool ReadDeltaOrFull(Kit::Message& m);
  // Once every receiver had the delta.
  void ClearLog() { log_.clear(); }

 private:
  int32_t& Pending(uint8_t kind, size_t index);

  std::vector<int32_t> values_;
  std::list<Entry> log_;  // newest first
  uint8_t fullSend_ = 0;
  uint8_t pendingKind_ = kPendingNone;
  uint32_t pendingIndex_ = 0xFFFFFFFFu;
  size_t cursor_ = 0;
  int32_t scratch_ = 0;
};

// One result of an alternate shotgun burst.
struct ShotgunAltFireHit {
  int16_t position[3] = {0, 0, 0};
  int8_t angles[3] = {0, 0, 0};
  Kit::DOHandle target;
  uint32_t value = 0xFFFFFFFFu;
  int32_t kind = 0;
  bool operator==(const ShotgunAltFireHit& o) const;
};

// The results of a burst: int32 count, then each as its kind byte and the
// parts the kind selects.
struct ShotgunAltFireHits {
  static constexpr uint32_t kMinWireSize = 4;
  std::vector<ShotgunAltFireHit> hits;
  bool Write(Kit::Message& m) const;
  bool Read(Kit::Message& m);
  bool operator==(const ShotgunAltFireHits& o) const { return hits == o.hits; }
};

namespace ddl {

// The argument types of the kit's call dispatch and response reading, as
// Kit::DOClass declares them (a received call; the caller's context).
template <class R, class C, class A>
A ArgumentOf(R (C::*)(A));
using DispatchedCall = decltype(ArgumentOf(&Kit::DOClass::DispatchCallMethod));
using RespondedCall = decltype(ArgumentOf(&Kit::DOClass::ExtractRMCResponse));

// What a generated class declares, as listings show it.
struct DataSetInfo {
  uint8_t index;
  const char* name;
  const char* type;
  const char* filters;
};
struct ClassInfo {
  const char* name;
  const char* base;
  uint32_t offset;
  const uint32_t* classId;
  const DataSetInfo* datasets;
  size_t datasetCount;
  const char* const* methods;
  size_t methodCount;
  // The method ID the registered descriptor holds for method i.
  uint32_t (*methodId)(size_t i);
};
struct HandleInfo {
  const char* name;
  const Kit::WKHandle* handle;
};

}  // namespace ddl
