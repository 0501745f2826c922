// Extrapolated datasets: continuously changing values (positions, angles)
// that travel unreliably, each sample with the sender's session time. A
// receiver keeps the last three samples in a time window, fits a constant,
// linear or quadratic model per component through them, extrapolates it to
// any later time, and blends from the value it showed to the new model over
// a bounded time instead of jumping. The sender runs the same machinery on
// its own copy of what the receivers were sent, and sends a sample when a
// receiver's extrapolation has drifted past the error tolerance, when the
// sample is forced, or when nothing was sent for too long.
//
// Times are 64-bit milliseconds; intervals 32-bit.
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>

#include "kit/Core/Time.h"
#include "kit/ObjDup/DataSet.h"

namespace Kit {

class ExtrapolationPolicy {
 public:
  static constexpr uint32_t kErrInvalidRange = 0xE0000012u;

  // Refused (0xE0000012, nothing changed) unless 0 <= minimum <= maximum
  // and 0 < maximum.
  bool SetBlendRange(int32_t minimum, int32_t maximum);
  int32_t ClampBlend(int32_t x) const { return x > blendMax_ ? blendMax_ : x < blendMin_ ? blendMin_ : x; }
  void SetBlendingEnabled(uint8_t on) { blending_ = on; }
  bool IsBlendingEnabled() const { return blending_ != 0; }

  // 4.0: always linear; -1.0: always quadratic; else the angle at the
  // middle sample decides.
  float modelAngleThreshold = 4.0f;
  // -1.0: always a linear blend; 4.0: always quadratic.
  float blendAngleThreshold = -1.0f;

 private:
  int32_t blendMax_ = 1000;
  int32_t blendMin_ = 250;
  uint8_t blending_ = 1;

 public:
  // A setting of the record that nothing here reads.
  int32_t fourthSetting = 3500;
};

// The control mode carried with every sample: 0 normal, 1 reset (a new
// window), 2 a jump (two equal samples), 3 forced; with the top bit the
// receiver does not blend it. A forced mode makes the next sending passes
// forced as well until it steps back to 0.
class DataSetControl {
 public:
  // Accepts 1, 2, 3, 0x81 and 0x83; anything else is refused (0xE0000012).
  bool SetMode(uint8_t mode);
  uint8_t GetMode() const { return mode_; }
  bool IsForcing() const { return mode_ != 0; }
  bool IsReset() const { return mode_ == 1 || mode_ == 0x81; }
  bool HasTopBit() const { return mode_ >= 0x80; }
  // After a sending pass: 1, 3 to 4; 2 to 0; 4, 0x84 to 5; 5 to 0; 0x81,
  // 0x83 to 0x84.
  void Step();
  bool AddToMessage(Message& message) const { return message.AddUInt8(mode_); }
  bool ExtractFromMessage(Message& message) { return message.ExtractUInt8(mode_); }
  void SetRaw(uint8_t mode) { mode_ = mode; }

 private:
  uint8_t mode_ = 1;
};

// The squared tolerance of a sender's error, as a polynomial of the
// distance to the receiver's observer: (a + b·d + c·d²)², capped.
class ErrorTolerance {
 public:
  void Set(float a, float b, float c, float cap);
  void SetConstant(float a) { Set(a, 0, 0, -1.0f); }
  // d = -1 takes the default distance.
  float Evaluate(float d) const;
  bool DependsOnDistance() const { return degree_ > 1; }
  float defaultDistance = 0;

 private:
  float c_[5] = {0, 0, 0, 0, 0};
  int degree_ = 0;
  float cap_ = -1.0f;
};

// The time window of the last three samples and the queue of samples that
// came early.
class TimedHistory {
 public:
  // Early samples kept at most; more are dropped (code 0).
  static constexpr size_t kMaxPending = 16;

  // Where a sample of time t goes: 0 nowhere, 1 oldest, 2 middle, 3 newest,
  // 4 and 5 two and three equal newest samples, 6 queued until due.
  int Insert(const Time& t, uint8_t mode, bool arriving, const Time& now);
  // 0 no sample, 1 one, 2 two, 3 three.
  int GetState() const;
  // 1 the older interval, 2 the newer one.
  int32_t GetInterval(int which) const { return which == 1 ? older_ : newer_; }
  // 0 oldest, 1 middle, 2 newest; time 0 for a slot not held.
  Time GetSampleTime(int slot) const;
  int32_t Age(const Time& t) const { return t.Difference(newest_); }
  bool IsPendingDue(const Time& now) const;
  // Drops every early sample.
  void ClearPending() { pending_.clear(); }
  // Takes the first early sample and inserts it (not arriving).
  int PopPending(uint8_t& mode, const Time& now);
  bool IsDue(const Time& t, uint8_t mode, const Time& now) const;
  size_t GetPendingCount() const { return pending_.size(); }

 private:
  void Push(const Time& t);

  int32_t older_ = -1;
  int32_t newer_ = -1;
  Time newest_;
  struct Early {
    Time t;
    uint8_t mode;
  };
  std::deque<Early> pending_;
};

// One component's model: the last three values, the fitted model (start t0,
// position, velocity per ms, acceleration per ms²) and the end of a running
// blend.
template <class T>
class ExtrapolationFilter {
 public:
  void PushValue(T x, int code);
  void PopQueuedValue(int code);
  T Extrapolate(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& t);
  void UpdateModel(const ExtrapolationPolicy& policy, const TimedHistory& history, bool blendingAllowed, int code,
                   const DataSetControl& control, const Time& now);

  T GetValue(int slot) const { return values_[slot]; }
  float GetVelocity() const { return model_.v; }
  float GetAcceleration() const { return model_.a; }
  bool IsBlending() const { return blendEnd_.GetValue() != 0; }
  size_t GetQueuedCount() const { return queue_.size(); }
  void ClearQueue() { queue_.clear(); }

 private:
  struct Model {
    Time t0;
    float p = 0, v = 0, a = 0;
    Time end;  // 0: none
    float At(const Time& t) const;
  };
  // The model of the window for reference time r; false in state 0.
  bool Fit(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& r, Model& out) const;
  // The angle at the middle sample between the segments to its neighbours.
  float Angle(const TimedHistory& history) const;
  void Direct(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& now);
  void Blend(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& now, bool quadratic);
  static T ToValue(float x);

  T values_[3] = {0, 0, 0};
  Model model_;
  Time blendEnd_;
  std::deque<T> queue_;
};

// The settings of one extrapolated dataset type.
struct ExtrapolationSettings {
  ExtrapolationPolicy policy;
  ErrorTolerance tolerance;
  // No sample before this long since the last one (unless forced).
  int32_t minInterval = 0;
  // A sample at least this often (sent reliably).
  int32_t maxInterval = 1000;
};

// An extrapolated dataset of N components of type T. m_values holds the
// true values on the master and, after a refresh, the extrapolated ones on
// a duplica. Encoding: the sample time (u64), the control byte, the
// components.
template <class T, int N>
class ExtrapolatedDataSet : public DataSetBase {
 public:
  T m_values[N] = {};
  DataSetControl m_control;

  // The window and models: what this station received, or, on the
  // master, what its duplicas were sent.
  TimedHistory history;
  ExtrapolationFilter<T> filters[N];
  uint8_t sentFlags = 0;
};

// The update protocol of an extrapolated dataset type DS (an
// ExtrapolatedDataSet) whose settings are Settings().
template <class DS, ExtrapolationSettings& (*Settings)()>
class ExtrapolatedUpdateProtocol : public UpdateProtocol {
 public:
  // The latest sample time a receiver takes (2^62 ms); a negative one is
  // refused too.
  static constexpr int64_t kMaxSampleTime = int64_t{1} << 62;
  bool HasCustomUpdate() const override { return true; }
  // The messages sent (1 for all duplicas together, unless the tolerance
  // depends on each station's distance); 0 for a top-bit mode.
  uint32_t CustomUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time) override;
  bool IsReliable(DuplicatedObject*, DataSetBase*, uint8_t) override { return false; }
  bool AddToMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time,
                    Message& message, bool full) override;
  // A sample cut short, or with a time outside 0..kMaxSampleTime, is not
  // placed.
  bool ExtractFromMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, Message& message,
                          bool full) override;
  bool Refresh(DuplicatedObject* object, DataSetBase* dataset, const Time& time) override;
  // An operation that concerns the dataset begins on its DO (see
  // EDataSetOperationBegin).
  static void OperationBegin(DOOperation* operation, DS& dataset);

 private:
  // One send decision at time and, when it sends, the sample placed and
  // the mode stepped; the messages sent.
  uint32_t SendPass(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time);
};

// The session time that extrapolation runs on (the dataset time source).
Time GetExtrapolationTime();

// The four extrapolated types of the game's datasets.
ExtrapolationSettings& DDExAngleSettings();
ExtrapolationSettings& DDExPos3Settings();
ExtrapolationSettings& DDExRot1Settings();
ExtrapolationSettings& DDExRot3Settings();
class DDExAngle : public ExtrapolatedDataSet<int8_t, 1> {};
class DDExPos3 : public ExtrapolatedDataSet<int16_t, 3> {};
class DDExRot1 : public ExtrapolatedDataSet<int16_t, 1> {};
class DDExRot3 : public ExtrapolatedDataSet<int16_t, 3> {};
using DDExAngleProtocol = ExtrapolatedUpdateProtocol<DDExAngle, DDExAngleSettings>;
using DDExPos3Protocol = ExtrapolatedUpdateProtocol<DDExPos3, DDExPos3Settings>;
using DDExRot1Protocol = ExtrapolatedUpdateProtocol<DDExRot1, DDExRot1Settings>;
using DDExRot3Protocol = ExtrapolatedUpdateProtocol<DDExRot3, DDExRot3Settings>;

// The step of an extrapolated dataset when an operation that concerns it
// begins on its DO. When a duplica's master role comes to this station, the
// dataset goes on from what it shows: the samples that are due are placed
// (early ones are dropped: the new master's own samples follow), the value
// is brought to the prediction at the session time, and the next three
// updates are sent reliably (mode 3) so that every duplica takes the new
// master's samples. Other operations change nothing.
void EDataSetOperationBegin(DOOperation* operation, DDExAngle& dataset);
void EDataSetOperationBegin(DOOperation* operation, DDExPos3& dataset);
void EDataSetOperationBegin(DOOperation* operation, DDExRot1& dataset);
void EDataSetOperationBegin(DOOperation* operation, DDExRot3& dataset);

}  // namespace Kit
