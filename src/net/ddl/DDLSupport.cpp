#include "net/ddl/DDLSupport.h"

#include <algorithm>
#include <cmath>

#include "foundation/String.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/Extrapolation.h"

namespace ddl {

namespace {

// The game's extrapolated types: a drift is sent at most every 150 ms
// (until the data rates say otherwise) and a silent value is refreshed
// after 2 s; the tolerance stays 0 until the data rates set it.
bool SetExtrapolationIntervals() {
  for (Kit::ExtrapolationSettings* s : {&Kit::DDExAngleSettings(), &Kit::DDExPos3Settings(),
                                        &Kit::DDExRot1Settings(), &Kit::DDExRot3Settings()}) {
    s->minInterval = 150;
    s->maxInterval = 2000;
  }
  return true;
}
[[maybe_unused]] const bool g_intervalsSet = SetExtrapolationIntervals();

}  // namespace

uint32_t Remaining(const Kit::Message& m) {
  const uint32_t size = m.GetBuffer() != nullptr ? m.GetBuffer()->GetSize() : 0;
  return size > m.GetReadPosition() ? size - m.GetReadPosition() : 0;
}

bool ReadCount(Kit::Message& m, int32_t& count, uint32_t minSize) {
  const uint32_t at = m.GetReadPosition();
  int32_t n = 0;
  if (!m.ExtractInt32(n)) return false;
  // Refused like a read past the end: the message's result says so and the
  // read position stays before the count.
  if (n < 0 || n > kMaxElements || static_cast<uint64_t>(n) * minSize > Remaining(m)) {
    m.SetReadPosition(at);
    return m.RefuseRead(n < 0 || n > kMaxElements ? Kit::kErrValueOutOfRange : Kit::kErrMessageOverrun);
  }
  count = n;
  return true;
}

bool Refuse(const char* call, const Kit::DOHandle& target, const char* why) {
  Kit::EventLog::Log(Kit::EventLog::kWarning, "%s refused on %08x: %s", call, target.GetValue(), why);
  return false;
}

bool OnMaster(const char* call, const Kit::DuplicatedObject& target) {
  if (target.IsADuplicationMaster()) return true;
  return Refuse(call, target.GetHandle(), "not the master");
}

bool ReadyForRequest(Kit::RMCContext& context) {
  const int state = context.GetState();
  if (state == Kit::CallContext::kCallInProgress) return false;
  if (state != Kit::CallContext::kAvailable) context.Reset();
  return true;
}

bool ReadHandle(Kit::Message& m, Kit::DOHandle& handle) {
  uint32_t v = 0;
  if (!m.ExtractUInt32(v)) return false;
  handle = Kit::DOHandle(v);
  return true;
}

bool ReadString(Kit::Message& m, Kit::String& text) {
  const uint32_t before = m.GetReadPosition();
  if (m.ExtractString(text)) return true;
  // A null text moved past its two length bytes.
  return m.GetReadPosition() == before + 2;
}

void FormatHandle(const Kit::DOHandle& handle, Kit::String& out) {
  out.Format("%s %x", handle.GetClassName(), handle.GetValue());
}

bool DeclareCounters(Kit::DataSetPerfCounters& counters, uint8_t& declared, uint32_t phase) {
  if (phase == 0) {
    if (declared == 0) {
      counters.Initialize();
      declared = 1;
    }
    return true;
  }
  if (phase == 1) {
    if (declared == 0) return false;
    counters.Release();
    declared = 0;
    return true;
  }
  return true;
}

namespace {

// Rounded half away from zero and clamped to [lo, hi]; NaN gives 0.
int32_t Quantise(float value, int32_t lo, int32_t hi) {
  if (std::isnan(value)) return 0;
  const float r = std::round(value);
  if (r <= static_cast<float>(lo)) return lo;
  if (r >= static_cast<float>(hi)) return hi;
  return static_cast<int32_t>(r);
}

constexpr float kPi = 3.14159265358979f;
constexpr float kStepsPerRadian = 40.743664f;  // 128 / pi
constexpr float kPitchStepsPerRadian = 54.324886f;  // 512 / (3 pi)

// Into (-pi, pi].
float Wrap(float radians) {
  if (!std::isfinite(radians)) return 0;
  float r = std::remainder(radians, 2 * kPi);
  if (r <= -kPi) r += 2 * kPi;
  return r;
}

}  // namespace

int16_t ToInt16(float value) { return static_cast<int16_t>(Quantise(value, INT16_MIN, INT16_MAX)); }
int8_t ToInt8(float value) { return static_cast<int8_t>(Quantise(value, INT8_MIN, INT8_MAX)); }

int8_t AngleToInt8(float radians) {
  // A whole turn is 256 steps: half a turn either way is the same angle.
  const int32_t steps = Quantise(Wrap(radians) * kStepsPerRadian, -128, 128);
  return static_cast<int8_t>(steps == 128 ? -128 : steps);
}

int8_t PitchToInt8(float radians) { return ToInt8(radians * kPitchStepsPerRadian); }

int16_t ContinuousAngle16(int16_t previous, float radians) {
  const float before = static_cast<float>(previous) * (kPi / 128.0f);
  const float change = Wrap(radians - before);
  return ToInt16((before + change) * kStepsPerRadian);
}

}  // namespace ddl

void NetPos3::Set(float wx, float wy, float wz) {
  x = ddl::ToInt16(wx);
  y = ddl::ToInt16(wy);
  z = ddl::ToInt16(wz);
}

bool NetPos3::Write(Kit::Message& m) const { return m.AddInt16(x) && m.AddInt16(y) && m.AddInt16(z); }
bool NetPos3::Read(Kit::Message& m) { return m.ExtractInt16(x) && m.ExtractInt16(y) && m.ExtractInt16(z); }

void StickyPos::Reset() {
  position = NetPos3();
  direction[0] = direction[1] = direction[2] = 0;
  attached = Kit::DOHandle();
  attachIndex = 0xFFFFFFFFu;
}

namespace {

bool WriteDirection(Kit::Message& m, const int8_t* d) { return m.AddInt8(d[0]) && m.AddInt8(d[1]) && m.AddInt8(d[2]); }
bool ReadDirection(Kit::Message& m, int8_t* d) {
  return m.ExtractInt8(d[0]) && m.ExtractInt8(d[1]) && m.ExtractInt8(d[2]);
}

}  // namespace

bool StickyPos::Write(Kit::Message& m) const {
  const uint8_t k = static_cast<uint8_t>(kind);
  bool ok = m.AddUInt8(k);
  if (k == 2 || k == 4) ok = ok && WriteDirection(m, direction);
  if (k >= 1 && k <= 4) ok = ok && position.Write(m);
  if (k == 3 || k == 4) ok = ok && m.AddUInt32(attached.GetValue()) && m.AddUInt32(attachIndex);
  return ok;
}

bool StickyPos::Read(Kit::Message& m) {
  Reset();
  uint8_t k = 0;
  if (!m.ExtractUInt8(k)) return false;
  kind = k;
  if ((k == 2 || k == 4) && !ReadDirection(m, direction)) return false;
  if (k >= 1 && k <= 4 && !position.Read(m)) return false;
  if (k == 3 || k == 4) return ddl::ReadHandle(m, attached) && m.ExtractUInt32(attachIndex);
  return true;
}

bool StickyPos::operator==(const StickyPos& o) const {
  return position == o.position && direction[0] == o.direction[0] && direction[1] == o.direction[1] &&
         direction[2] == o.direction[2] && attached == o.attached && attachIndex == o.attachIndex && kind == o.kind;
}

bool AssaultPoint::Write(Kit::Message& m) const {
  return m.AddUInt8(static_cast<uint8_t>(owner)) && m.AddUInt8(static_cast<uint8_t>(linked));
}

bool AssaultPoint::Read(Kit::Message& m) {
  uint8_t o = 0, l = 0;
  if (!m.ExtractUInt8(o) || !m.ExtractUInt8(l)) return false;
  owner = o;
  linked = l;
  return true;
}

bool ScoreCounters::Write(Kit::Message& m) const {
  return m.AddUInt16(deaths) && m.AddUInt16(kills) && m.AddUInt16(suicides) && m.AddUInt16(objectives);
}

bool ScoreCounters::Read(Kit::Message& m) {
  return m.ExtractUInt16(deaths) && m.ExtractUInt16(kills) && m.ExtractUInt16(suicides) &&
         m.ExtractUInt16(objectives);
}

bool Utf8Text::Write(Kit::Message& m) const {
  const int32_t n = text.ByteLength();
  return m.AddInt32(n) && m.AddUInt8Array(reinterpret_cast<const uint8_t*>(text.CStr()), static_cast<uint32_t>(n));
}

bool Utf8Text::Read(Kit::Message& m) {
  int32_t n = 0;
  if (!m.ExtractInt32(n) || n < 0 || static_cast<uint32_t>(n) > ddl::Remaining(m)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n > 0 && !m.ExtractUInt8Array(bytes.data(), static_cast<uint32_t>(n))) return false;
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  text = vrk::String(begin, begin + n);
  return true;
}

bool Utf8Text::operator==(const Utf8Text& o) const {
  return text.ByteLength() == o.text.ByteLength() &&
         std::equal(text.CStr(), text.CStr() + text.ByteLength(), o.text.CStr());
}

bool LoggedVector::Append(int32_t value) {
  // A receiver refuses a longer list whole.
  if (values_.size() >= static_cast<size_t>(ddl::kMaxElements)) return false;
  // Grows from c to c + max(c, 1).
  if (values_.size() == values_.capacity()) values_.reserve(values_.capacity() + std::max<size_t>(values_.capacity(), 1));
  values_.push_back(value);
  return true;
}

int32_t& LoggedVector::Pending(uint8_t kind, size_t index) {
  if (index >= values_.size()) {
    scratch_ = 0;
    return scratch_;
  }
  pendingKind_ = kind;
  pendingIndex_ = static_cast<uint32_t>(index);
  return values_[index];
}

int32_t& LoggedVector::At(size_t i) { return Pending(kPendingIndex, i); }
int32_t& LoggedVector::Back() { return Pending(kPendingLast, values_.empty() ? 0 : values_.size() - 1); }
int32_t& LoggedVector::Front() { return Pending(kPendingFirst, 0); }
int32_t& LoggedVector::AtCursor() { return Pending(kPendingCursor, cursor_); }

bool LoggedVector::RecordPending() {
  size_t index = pendingIndex_;
  switch (pendingKind_) {
    case kPendingLast: index = values_.empty() ? SIZE_MAX : values_.size() - 1; break;
    case kPendingFirst: index = 0; break;
    case kPendingCursor: index = cursor_; break;
    case kPendingIndex: break;
    default: index = SIZE_MAX; break;
  }
  // Values removed since the reference was taken leave nothing to log.
  if (index < values_.size())
    log_.push_front({kSetValue, static_cast<int32_t>(index), static_cast<uint32_t>(values_[index]), 1});
  pendingKind_ = kPendingNone;
  pendingIndex_ = 0xFFFFFFFFu;
  return true;
}

bool LoggedVector::Write(Kit::Message& m) const {
  bool ok = m.AddInt32(static_cast<int32_t>(values_.size()));
  for (int32_t v : values_) ok = ok && m.AddInt32(v);
  return ok;
}

bool LoggedVector::Read(Kit::Message& m) {
  int32_t n = 0;
  if (!ddl::ReadCount(m, n, 4)) return false;
  std::vector<int32_t> values(static_cast<size_t>(n));
  for (int32_t& v : values) {
    if (!m.ExtractInt32(v)) return false;
  }
  values_ = std::move(values);
  return true;
}

bool LoggedVector::WriteLog(Kit::Message& m) const {
  bool ok = m.AddInt32(static_cast<int32_t>(log_.size()));
  for (auto e = log_.rbegin(); e != log_.rend(); ++e)
    ok = ok && m.AddUInt8(e->kind) && m.AddInt32(e->index) && m.AddUInt32(e->value) && m.AddUInt32(e->count);
  return ok;
}

bool LoggedVector::ReadLog(Kit::Message& m, std::vector<Entry>& entries) {
  int32_t n = 0;
  if (!ddl::ReadCount(m, n, kEntryWireSize)) return false;
  std::vector<Entry> read(static_cast<size_t>(n));
  for (Entry& e : read) {
    if (!m.ExtractUInt8(e.kind) || !m.ExtractInt32(e.index) || !m.ExtractUInt32(e.value) || !m.ExtractUInt32(e.count))
      return false;
  }
  entries = std::move(read);
  return true;
}

bool LoggedVector::ApplyLog(const std::vector<Entry>& entries) {
  std::vector<int32_t> v = values_;
  const auto size = [&v] { return static_cast<int64_t>(v.size()); };
  for (const Entry& e : entries) {
    const int64_t at = e.index;
    const auto value = static_cast<int32_t>(e.value);
    switch (e.kind) {
      case kAppend:
        if (size() >= ddl::kMaxElements) return false;
        v.push_back(value);
        break;
      case kRemoveLast:
        if (v.empty()) return false;
        v.pop_back();
        break;
      case kInsert:
        if (at < 0 || at > size() || size() >= ddl::kMaxElements) return false;
        v.insert(v.begin() + at, value);
        break;
      case kInsertCopies: {
        const int64_t from = at - int64_t{e.count};
        if (from < 0 || from > size() || size() + int64_t{e.count} > ddl::kMaxElements) return false;
        v.insert(v.begin() + from, e.count, value);
        break;
      }
      case kNothing:
        break;
      case kRemoveAt:
        if (at < 0 || at >= size()) return false;
        v.erase(v.begin() + at);
        break;
      case kRemoveAll:
        v.clear();
        break;
      case kSetValue:
        if (at < 0 || at >= size()) return false;
        v[static_cast<size_t>(at)] = value;
        break;
      default:
        values_ = std::move(v);
        return true;
    }
  }
  values_ = std::move(v);
  return true;
}

bool LoggedVector::WriteDeltaOrFull(Kit::Message& m) const {
  if (fullSend_ != 0 || IsLogTooLong()) return m.AddUInt8(1) && Write(m);
  return m.AddUInt8(0) && WriteLog(m);
}

bool LoggedVector::ReadDeltaOrFull(Kit::Message& m) {
  uint8_t mode = 0;
  if (!m.ExtractUInt8(mode)) return false;
  if (mode == 1) return Read(m);
  std::vector<Entry> entries;
  return mode == 0 && ReadLog(m, entries) && ApplyLog(entries);
}

bool ShotgunAltFireHits::Write(Kit::Message& m) const {
  bool ok = m.AddInt32(static_cast<int32_t>(hits.size()));
  for (const ShotgunAltFireHit& h : hits) {
    const uint8_t k = static_cast<uint8_t>(h.kind);
    ok = ok && m.AddUInt8(k);
    if (k == 2 || k == 4) ok = ok && WriteDirection(m, h.angles);
    if (k >= 1 && k <= 4) ok = ok && m.AddInt16(h.position[0]) && m.AddInt16(h.position[1]) && m.AddInt16(h.position[2]);
    if (k == 3 || k == 4) ok = ok && m.AddUInt32(h.target.GetValue()) && m.AddUInt32(h.value);
  }
  return ok;
}

bool ShotgunAltFireHits::Read(Kit::Message& m) {
  int32_t n = 0;
  if (!ddl::ReadCount(m, n, 1)) return false;
  std::vector<ShotgunAltFireHit> read(static_cast<size_t>(n));
  for (ShotgunAltFireHit& h : read) {
    uint8_t k = 0;
    if (!m.ExtractUInt8(k)) return false;
    h.kind = k;
    if ((k == 2 || k == 4) && !ReadDirection(m, h.angles)) return false;
    if (k >= 1 && k <= 4 &&
        !(m.ExtractInt16(h.position[0]) && m.ExtractInt16(h.position[1]) && m.ExtractInt16(h.position[2])))
      return false;
    if ((k == 3 || k == 4) && !(ddl::ReadHandle(m, h.target) && m.ExtractUInt32(h.value))) return false;
  }
  hits = std::move(read);
  return true;
}

bool ShotgunAltFireHit::operator==(const ShotgunAltFireHit& o) const {
  return std::equal(position, position + 3, o.position) && std::equal(angles, angles + 3, o.angles) &&
         target == o.target && value == o.value && kind == o.kind;
}
