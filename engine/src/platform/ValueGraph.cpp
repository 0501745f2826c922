#include "platform/ValueGraph.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/Array.h"

namespace vrk {
namespace {

constexpr MemCategory kGameCategory = kMemGame;
constexpr int32_t kNumTimeGroups = 10;

ValueGraph::TimeGroupScaleReader g_scaleReader = nullptr;

// The playing graphs in the order they were started. The list holds no
// references: a graph leaves it when it stops, finishes or dies.
Array<console::Ptr32<ValueGraph>>& ActiveList() {
  static Array<console::Ptr32<ValueGraph>> list(kGameCategory);
  return list;
}

}  // namespace

void ValueGraph::SetTimeGroupScaleReader(TimeGroupScaleReader reader) { g_scaleReader = reader; }

float ValueGraph::GetTimeGroupScale(int32_t group) {
  // A group outside the table plays at normal speed rather than reading
  // past it.
  if (!g_scaleReader || group < 0 || group >= kNumTimeGroups) return 1.0f;
  return g_scaleReader(group);
}

ValueGraph::ValueGraph(int32_t dimension, int32_t count, int32_t timeGroup, const Symbol& name)
    : name_(name), timeGroup_(timeGroup), count_(count), dimension_(dimension) {
  AllocateKeys();
}

ValueGraph::ValueGraph(bool& ok, const char* text, int32_t dimension, int32_t timeGroup)
    : timeGroup_(timeGroup), dimension_(dimension) {
  ok = text != nullptr && Parse(text);
}

ValueGraph::~ValueGraph() {
  Stop();
  if (keys_) Alloc::s_defAllocator->Free(keys_.get());
  keys_ = nullptr;
}

bool ValueGraph::AllocateKeys() {
  if (count_ < 1 || dimension_ < 1) return true;
  // Bound what the caller or a text can ask for before multiplying.
  if (count_ > kMaxKeys || dimension_ > 0x1000) return false;
  const uint32_t bytes = static_cast<uint32_t>(count_) * static_cast<uint32_t>(1 + dimension_) * 4u;
  Alloc::EnsureInit();
  auto* keys = static_cast<float*>(Alloc::s_defAllocator->Alloc(bytes, kGameCategory));
  if (!keys) return false;
  // Zeroed, so a key that is never set reads as an empty key of duration 0.
  std::memset(keys, 0, bytes);
  keys_ = keys;
  return true;
}

bool ValueGraph::Parse(const char* text) {
  char name[kMaxNameLength + 1] = {};
  int32_t count = 0;
  int32_t loop = 0;
  if (std::sscanf(text, "{%63s %d,%d,", name, &count, &loop) != 3) return false;
  name_ = Symbol(name);
  count_ = count;
  loop_ = loop;
  if (loop < -1 || loop >= count) return false;

  const char* first = std::strchr(text, ',');
  const char* second = first ? std::strchr(first + 1, ',') : nullptr;
  if (!second) return false;
  if (!AllocateKeys()) return false;
  if (dimension_ > kMaxTextDimension) return true;  // keys stay zero

  const char* p = second + 1;
  float values[kMaxTextDimension] = {};
  for (int32_t k = 0; k < count_; ++k) {
    p = std::strchr(p, '(');
    if (!p) return false;
    ++p;
    for (int32_t i = 0; i < dimension_; ++i) {
      if (std::sscanf(p, "%f", &values[i]) != 1) return false;
      const char* comma = std::strchr(p, ',');
      const char* close = std::strchr(p, ')');
      if (!comma || !close || comma > close) return false;
      p = comma + 1;
    }
    float duration = 0.0f;
    if (std::sscanf(p, "%f", &duration) != 1) return false;
    SetKey(k, values, duration);
    const char* close = std::strchr(p, ')');
    if (!close) return false;
    p = close + 1;
    if (k + 1 < count_) {
      const char* paren = std::strchr(p, '(');
      const char* comma = std::strchr(p, ',');
      if (paren && (!comma || paren < comma)) {
        p = paren;
      } else if (comma) {
        p = comma + 1;
      }
    }
  }
  return std::strchr(p, '}') != nullptr;
}

void ValueGraph::SetKey(int32_t k, const float* values, float duration) {
  float* key = GetKey(k);
  if (!key) return;
  key[0] = duration;
  for (int32_t i = 0; i < dimension_; ++i) key[1 + i] = values[i];
}

float* ValueGraph::GetKey(int32_t k) const {
  if (!HasKey(k)) return nullptr;
  return keys_.get() + static_cast<uint32_t>(k) * static_cast<uint32_t>(1 + dimension_);
}

void ValueGraph::Join() { ActiveList().Add(console::Ptr32<ValueGraph>(this)); }

void ValueGraph::Leave() {
  auto& list = ActiveList();
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    if (list.Data()[i].get() == this) list.Erase(list.Data() + i);
  }
}

void ValueGraph::Start() {
  if (state_ == kPlaying) return;
  if (state_ == kFinished) Seek(0);
  state_ = kPlaying;
  // Joins before the first step, so a graph that finishes at once leaves
  // the list again and the list holds exactly the playing graphs.
  Join();
  Advance(0.0f);
}

void ValueGraph::Stop() {
  if (state_ != kPlaying) return;
  state_ = kStopped;
  Leave();
}

void ValueGraph::Seek(int32_t k) {
  if (k >= 0 && k < count_) {
    current_ = k;
    next_ = k + 1 >= count_ ? 0 : k + 1;
  }
  time_ = 0.0f;
  if (state_ == kFinished) state_ = kStopped;
  Advance(0.0f);
}

void ValueGraph::Finish() {
  state_ = kFinished;
  time_ = 0.0f;
  current_ = next_ = count_ - 1;
  Leave();
}

bool ValueGraph::WrapToLoop() {
  current_ = loop_;
  next_ = loop_ + 1 >= count_ ? loop_ : loop_ + 1;
  // One pass through the loop must use up time, or the walk would never
  // end; a cycle that takes none parks the graph on the loop key.
  float cycle = 0.0f;
  for (int32_t k = loop_; k < count_; ++k) cycle += Duration(k);
  if (!(cycle > 0.0f)) {
    time_ = 0.0f;
    return false;
  }
  // Whole cycles change nothing; dropping them keeps a large step from
  // stalling on float precision.
  if (time_ >= cycle) time_ = std::fmod(time_, cycle);
  return true;
}

void ValueGraph::Advance(float dt) {
  if (state_ != kPlaying || !HasKey(current_)) return;
  time_ += dt * GetTimeGroupScale(timeGroup_);
  while (time_ >= Duration(current_)) {
    time_ -= Duration(current_);
    ++current_;
    ++next_;
    if (next_ >= count_ && LoopValid()) next_ = loop_;
    if (current_ >= count_ || next_ >= count_) {
      if (!LoopValid()) {
        Finish();
        return;
      }
      if (!WrapToLoop()) return;
    }
  }
}

int32_t ValueGraph::Evaluate(float* out) {
  if (!HasKey(current_)) return kFinished;
  // Zero-length keys are passed at once while playing; stop when a step no
  // longer moves the graph (a loop of such keys, or a stopped graph).
  while (state_ == kPlaying && Duration(current_) <= 0.0f) {
    const int32_t before = current_;
    Advance(0.001f);
    if (!HasKey(current_)) return kFinished;
    if (current_ == before && state_ == kPlaying) break;
  }
  const float* key = GetKey(current_);
  for (int32_t i = 0; i < dimension_; ++i) out[i] = key[1 + i];
  if (state_ == kFinished) return kFinished;
  const float* next = GetKey(next_);
  const float duration = key[0];
  if (next && duration > 0.0f) {
    const float t = time_ / duration;
    for (int32_t i = 0; i < dimension_; ++i) out[i] += t * (next[1 + i] - out[i]);
  }
  return state_;
}

void ValueGraph::UpdateAll(float dt) {
  if (!(dt > 0.0f)) return;
  auto& list = ActiveList();
  // From the last to the first: a graph that finishes removes itself
  // without moving the ones still to come.
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    if (i >= list.GetCount()) continue;
    list.Data()[i]->Advance(dt);
  }
}

int32_t ValueGraph::GetActiveCount() { return ActiveList().GetCount(); }

}  // namespace vrk
