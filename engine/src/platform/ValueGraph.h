// vrk::ValueGraph: a small named curve of key frames. Each key holds a
// duration and one to ten values; a playing graph walks its keys over time,
// interpolating linearly from the current key to the next, and may loop back
// to a chosen key after the last. Playing graphs sit in one global list that
// the application advances once per frame (ValueGraph::UpdateAll), scaled by
// the time scale of each graph's time group.
//
// The time-group scales belong to the world's update; platform code reads
// them through a hook that the world installs (all scales read 1.0 until
// then).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class ValueGraph : public RefObject {
 public:
  static constexpr int32_t kStopped = 0;
  static constexpr int32_t kPlaying = 1;
  static constexpr int32_t kFinished = 2;
  // Values per key that the text form can fill.
  static constexpr int32_t kMaxTextDimension = 10;
  // Longest name the text form takes.
  static constexpr int32_t kMaxNameLength = 63;
  // Most keys a graph may hold (a bound on what text can ask to allocate).
  static constexpr int32_t kMaxKeys = 0x10000;

  // The scale of a time group: the world installs its table's reader.
  using TimeGroupScaleReader = float (*)(int32_t group);
  static void SetTimeGroupScaleReader(TimeGroupScaleReader reader);
  static float GetTimeGroupScale(int32_t group);

  // A stopped graph of count keys of dimension values each, all zero (no
  // keys when either is below 1 or the memory cannot be had).
  ValueGraph(int32_t dimension, int32_t count, int32_t timeGroup, const Symbol& name);
  // Parses the text form
  //   { name count, loop, (v1, ..., vd, duration), (...) ... }
  // ok tells whether it parsed; a graph whose ok is false must not be used.
  ValueGraph(bool& ok, const char* text, int32_t dimension, int32_t timeGroup);
  ~ValueGraph() override;

  // Key k = {duration, values[0 .. d-1]}; ignored for a key that is not there.
  void SetKey(int32_t k, const float* values, float duration);
  // Key k as {duration, v1 .. vd}, or null.
  float* GetKey(int32_t k) const;

  void Start();
  void Stop();
  void Seek(int32_t k);
  void Advance(float dt);
  // Writes the d current values; returns kFinished when the graph has
  // finished or has no keys, its state otherwise.
  int32_t Evaluate(float* out);

  // Advances every playing graph by dt (when dt > 0).
  static void UpdateAll(float dt);
  // How many graphs are playing.
  static int32_t GetActiveCount();

  const Symbol& GetName() const { return name_; }
  int32_t GetState() const { return state_; }
  int32_t GetCount() const { return count_; }
  int32_t GetLoopKey() const { return loop_; }
  int32_t GetDimension() const { return dimension_; }
  int32_t GetCurrentKey() const { return current_; }
  int32_t GetNextKey() const { return next_; }
  float GetTime() const { return time_; }
  int32_t GetTimeGroup() const { return timeGroup_; }

 private:
  bool HasKey(int32_t k) const { return keys_ && k >= 0 && k < count_; }
  bool LoopValid() const { return loop_ >= 0 && loop_ < count_; }
  float Duration(int32_t k) const { return GetKey(k)[0]; }
  bool AllocateKeys();
  bool Parse(const char* text);
  void Finish();
  // Leaves the loop cycle when it can never use up time; false then.
  bool WrapToLoop();
  void Join();
  void Leave();

  Symbol name_;
  int32_t timeGroup_ = 0;
  int32_t state_ = kStopped;
  int32_t count_ = 0;
  int32_t loop_ = -1;
  int32_t dimension_ = 0;
  int32_t current_ = 0;
  int32_t next_ = 1;
  float time_ = 0.0f;
  console::Ptr32<float> keys_;
};

}  // namespace vrk
