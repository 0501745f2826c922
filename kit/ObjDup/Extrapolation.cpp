#include "kit/ObjDup/Extrapolation.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/UpdateContext.h"

namespace Kit {

Time GetExtrapolationTime() { return DataSetTimeSource::GetTime(); }

// --- policy, control, tolerance

bool ExtrapolationPolicy::SetBlendRange(int32_t minimum, int32_t maximum) {
  if (minimum < 0 || maximum <= 0 || minimum > maximum) {
    SystemError::SignalError(kErrInvalidRange);
    return false;
  }
  blendMin_ = minimum;
  blendMax_ = maximum;
  return true;
}

bool DataSetControl::SetMode(uint8_t mode) {
  switch (mode) {
    case 1: case 2: case 3: case 0x81: case 0x83:
      mode_ = mode;
      return true;
    default:
      SystemError::SignalError(kErrValueOutOfRange);
      return false;
  }
}

void DataSetControl::Step() {
  switch (mode_) {
    case 0: break;
    case 1: case 3: mode_ = 4; break;
    case 2: mode_ = 0; break;
    case 4: case 0x84: mode_ = 5; break;
    case 5: mode_ = 0; break;
    case 0x81: case 0x83: mode_ = 0x84; break;
    default: EventLog::Log(EventLog::kWarning, "Value: %d", mode_); break;
  }
}

void ErrorTolerance::Set(float a, float b, float c, float cap) {
  c_[0] = a * a;
  c_[1] = 2 * a * b;
  c_[2] = 2 * a * c + b * b;
  c_[3] = 2 * b * c;
  c_[4] = c * c;
  cap_ = cap == -1.0f ? -1.0f : cap * cap;
  degree_ = 0;
  for (int i = 4; i > 0; --i) {
    if (c_[i] != 0) {
      degree_ = i;
      break;
    }
  }
}

float ErrorTolerance::Evaluate(float d) const {
  if (d == -1.0f) d = defaultDistance;
  if (d < 0) EventLog::Log(EventLog::kWarning, "****** Problem: dDistance is %f", static_cast<double>(d));
  float result = 0, power = 1;
  for (int i = 0; i <= degree_; ++i) {
    result += c_[i] * power;
    power *= d;
  }
  if (cap_ != -1.0f && cap_ < result) result = cap_;
  return result;
}

// --- the time window

int TimedHistory::GetState() const {
  if (newest_.GetValue() == 0) return 0;
  if (newer_ == -1) return 1;
  if (older_ == -1) return 2;
  return 3;
}

Time TimedHistory::GetSampleTime(int slot) const {
  const int state = GetState();
  if (slot < 0 || slot > 2 || 2 - slot >= state) return Time(0);
  if (slot == 2) return newest_;
  const Time middle = newest_ + -int64_t{newer_};
  return slot == 1 ? middle : middle + -int64_t{older_};
}

bool TimedHistory::IsDue(const Time& t, uint8_t mode, const Time& now) const {
  return mode == 1 ? now >= t : now >= newest_;
}

bool TimedHistory::IsPendingDue(const Time& now) const {
  return !pending_.empty() && IsDue(pending_.front().t, pending_.front().mode, now);
}

int TimedHistory::PopPending(uint8_t& mode, const Time& now) {
  if (pending_.empty()) return 0;
  const Early first = pending_.front();
  pending_.pop_front();
  mode = first.mode;
  return Insert(first.t, first.mode, false, now);
}

void TimedHistory::Push(const Time& t) {
  if (newest_.GetValue() == 0) {
    newest_ = t;
    return;
  }
  older_ = newer_;
  newer_ = t.Difference(newest_);
  newest_ = t;
}

int TimedHistory::Insert(const Time& t, uint8_t mode, bool arriving, const Time& now) {
  const int state = GetState();
  int code;
  if (arriving && (!pending_.empty() || (state == 3 && !IsDue(t, mode, now)))) {
    code = 6;
  } else if (mode == 2) {
    code = state == 3 && t <= newest_ ? 5 : 4;
  } else if (mode == 1) {
    code = 5;
  } else if (t > newest_) {
    code = 3;
  } else if (t == newest_) {
    code = 0;
  } else if (state == 1) {
    code = 2;
  } else if (t > GetSampleTime(1)) {
    code = 2;
  } else if (t == GetSampleTime(1)) {
    code = 0;
  } else if (state == 2) {
    code = 1;
  } else if (t > GetSampleTime(0)) {
    code = 1;
  } else {
    code = 0;
  }
  switch (code) {
    case 3: Push(t); break;
    case 4: Push(t); Push(t); break;
    case 5: Push(t); Push(t); Push(t); break;
    case 2: {
      const int32_t d = newest_.Difference(t);
      if (state == 1) {
        newer_ = d;
      } else {
        older_ = newer_ - d;
        newer_ = d;
      }
      break;
    }
    case 1: older_ = newest_.Difference(t) - newer_; break;
    case 6:
      // A sender far ahead of this clock cannot fill memory: past the cap
      // an early sample is dropped.
      if (pending_.size() >= kMaxPending) return 0;
      pending_.push_back({t, mode});
      break;
    default: break;
  }
  return code;
}

// --- one component

template <class T>
void ExtrapolationFilter<T>::PushValue(T x, int code) {
  switch (code) {
    case 1: values_[0] = x; break;
    case 2: values_[0] = values_[1]; values_[1] = x; break;
    case 3: case 4: case 5:
      for (int i = 0; i < code - 2; ++i) {
        values_[0] = values_[1];
        values_[1] = values_[2];
        values_[2] = x;
      }
      break;
    case 6: queue_.push_back(x); break;
    default: break;
  }
}

template <class T>
void ExtrapolationFilter<T>::PopQueuedValue(int code) {
  if (queue_.empty()) return;
  const T x = queue_.front();
  queue_.pop_front();
  PushValue(x, code);
}

template <class T>
float ExtrapolationFilter<T>::Model::At(const Time& t) const {
  // 32-bit milliseconds from the model's start.
  const float dt = static_cast<float>(t.Difference(t0));
  return p + v * dt + a * dt * dt / 2;
}

template <class T>
T ExtrapolationFilter<T>::ToValue(float x) {
  // Toward zero, within 32 bits, then wrapped to the component's width.
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, -2147483648.0f, 2147483520.0f);
  return static_cast<T>(static_cast<int32_t>(x));
}

template <class T>
float ExtrapolationFilter<T>::Angle(const TimedHistory& h) const {
  const float ux = -static_cast<float>(h.GetInterval(1)), uy = static_cast<float>(values_[0] - values_[1]);
  const float wx = static_cast<float>(h.GetInterval(2)), wy = static_cast<float>(values_[2] - values_[1]);
  const float lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(wx * wx + wy * wy);
  if (lengths == 0) return 0;
  return std::acos(std::clamp((ux * wx + uy * wy) / lengths, -1.0f, 1.0f));
}

template <class T>
bool ExtrapolationFilter<T>::Fit(const ExtrapolationPolicy& policy, const TimedHistory& h, const Time& r,
                                 Model& out) const {
  const int state = h.GetState();
  if (state == 0) return false;
  const float y0 = values_[0], y1 = values_[1], y2 = values_[2];
  const int32_t A = h.GetInterval(1), B = h.GetInterval(2);
  enum { kConstant, kLinear, kQuadratic } kind;
  if (state == 1 || y2 == y1) {
    kind = kConstant;
  } else if (y1 == y0 || state == 2 || policy.modelAngleThreshold == 4.0f) {
    kind = kLinear;
  } else if (policy.modelAngleThreshold == -1.0f) {
    kind = kQuadratic;
  } else {
    kind = Angle(h) < policy.modelAngleThreshold ? kLinear : kQuadratic;
  }
  const Time newest = h.GetSampleTime(2), middle = h.GetSampleTime(1);
  out = Model{};
  if (kind == kConstant || B <= 0 || (kind == kQuadratic && A <= 0)) {
    out.t0 = newest;
    out.p = y2;
    return true;
  }
  if (kind == kLinear) {
    if (state == 3 && r < middle && A > 0) {
      out.t0 = middle;
      out.p = y1;
      out.v = (y1 - y0) / static_cast<float>(A);
      out.end = middle;
    } else {
      out.t0 = newest;
      out.p = y2;
      out.v = (y2 - y1) / static_cast<float>(B);
    }
    return true;
  }
  const float a = static_cast<float>(A), b = static_cast<float>(B), s = a + b;
  out.t0 = newest;
  out.p = y2;
  out.v = b * y0 / (s * a) - (1 / a + 1 / b) * y1 + (1 / b + 1 / s) * y2;
  out.a = 2 * y0 / (s * a) - 2 * y1 / (a * b) + 2 * y2 / (s * b);
  return true;
}

template <class T>
T ExtrapolationFilter<T>::Extrapolate(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& t) {
  if (blendEnd_.GetValue() != 0 && t >= blendEnd_) {
    Model fitted;
    if (Fit(policy, history, t, fitted)) {
      model_ = fitted;
      blendEnd_ = Time(0);
    }
  }
  return ToValue(model_.At(t));
}

template <class T>
void ExtrapolationFilter<T>::Direct(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& now) {
  Model fitted;
  if (Fit(policy, history, now, fitted)) model_ = fitted;
  blendEnd_ = Time(0);
}

template <class T>
void ExtrapolationFilter<T>::Blend(const ExtrapolationPolicy& policy, const TimedHistory& history, const Time& now,
                                   bool quadratic) {
  const float c = model_.At(now);
  Model next;
  if (!Fit(policy, history, now, next)) return;
  int32_t d = policy.ClampBlend(history.GetInterval(2));
  if (next.end.GetValue() != 0 && next.end < now + d) d = next.end.Difference(now);
  if (d <= 0) {
    Direct(policy, history, now);
    return;
  }
  const float target = next.At(now + d);
  const float D = static_cast<float>(d);
  model_ = Model{};
  model_.t0 = now;
  model_.p = c;
  model_.v = (target - c) / D;
  blendEnd_ = now + d;
  if (!quadratic) return;
  const int32_t e = history.GetInterval(2) + now.Difference(history.GetSampleTime(2));
  if (e == 0) return;
  float Dq = D;
  if (e + d == 0) Dq = D + 1;
  const float E = static_cast<float>(e), Tt = E + Dq, y1 = values_[1];
  model_.v = -Dq * y1 / (E * Tt) + (1 / E - 1 / Dq) * c + E * target / (Tt * Dq);
  model_.a = 2 * y1 / (E * Tt) - 2 * c / (E * Dq) + 2 * target / (Tt * Dq);
}

template <class T>
void ExtrapolationFilter<T>::UpdateModel(const ExtrapolationPolicy& policy, const TimedHistory& history,
                                         bool blendingAllowed, int code, const DataSetControl& control,
                                         const Time& now) {
  if (code == 0 || code == 6) return;
  if (!blendingAllowed && control.HasTopBit()) return;
  if (!blendingAllowed || control.IsReset() || !policy.IsBlendingEnabled()) {
    Direct(policy, history, now);
    return;
  }
  switch (history.GetState()) {
    case 2:
      Blend(policy, history, now, false);
      return;
    case 3: {
      const bool flat = values_[2] == values_[1] || values_[1] == values_[0];
      if (flat || policy.blendAngleThreshold == -1.0f) {
        Blend(policy, history, now, false);
      } else if (policy.blendAngleThreshold == 4.0f) {
        Blend(policy, history, now, true);
      } else {
        Blend(policy, history, now, Angle(history) < policy.blendAngleThreshold);
      }
      return;
    }
    default:
      Direct(policy, history, now);
  }
}

template class ExtrapolationFilter<int8_t>;
template class ExtrapolationFilter<int16_t>;

// --- the update protocol

namespace {

template <class T>
bool AddComponent(Message& m, T v) {
  if constexpr (sizeof(T) == 1) return m.AddInt8(static_cast<int8_t>(v));
  else return m.AddInt16(static_cast<int16_t>(v));
}

template <class T>
bool ExtractComponent(Message& m, T& v) {
  if constexpr (sizeof(T) == 1) {
    int8_t x;
    if (!m.ExtractInt8(x)) return false;
    v = x;
  } else {
    int16_t x;
    if (!m.ExtractInt16(x)) return false;
    v = x;
  }
  return true;
}

// What a sender keeps for one recipient when the tolerance depends on the
// distance to it: its copy of the window and the models.
template <class DS>
class ExtrapolationContext : public UpdateContext {
 public:
  DS copy;
};

// Places the early samples that are due at now into a window.
template <class DS>
void DrainDue(DS& window, const ExtrapolationPolicy& policy, const Time& now, bool blending) {
  while (window.history.IsPendingDue(now)) {
    uint8_t queued = 0;
    const int code = window.history.PopPending(queued, now);
    DataSetControl early;
    early.SetRaw(queued);
    for (auto& filter : window.filters) {
      filter.PopQueuedValue(code);
      filter.UpdateModel(policy, window.history, blending, code, early, now);
    }
  }
}

// Inserts a sample of values into a window and its models.
template <class DS>
void Apply(DS& window, const ExtrapolationPolicy& policy, const Time& t, const decltype(DS::m_values)& values,
           uint8_t mode, bool arriving, bool blending, const Time& now) {
  DataSetControl control;
  control.SetRaw(mode);
  constexpr int n = sizeof(DS::m_values) / sizeof(DS::m_values[0]);
  if (arriving) DrainDue(window, policy, now, blending);
  const int code = window.history.Insert(t, mode, arriving, now);
  for (int i = 0; i < n; ++i) {
    window.filters[i].PushValue(values[i], code);
    window.filters[i].UpdateModel(policy, window.history, blending, code, control, now);
  }
}

enum class Send { kNo, kUnreliable, kReliable };

// Whether a pass sends a sample of ds to a receiver whose window is copy:
// a forced mode always, reliably; a drift past the tolerance once the
// minimum interval has passed since the latest sample; and a reliable
// refresh after the maximum interval of silence, unless the last three
// samples sent already went reliably.
template <class DS>
Send Decide(const ExtrapolationSettings& s, DS& ds, DS& copy, float distance, const Time& now) {
  if (ds.m_control.IsForcing()) return Send::kReliable;
  const int32_t elapsed = copy.history.Age(now);
  if (s.minInterval <= 0 || elapsed >= s.minInterval) {
    constexpr int n = sizeof(DS::m_values) / sizeof(DS::m_values[0]);
    float error = 0;
    for (int i = 0; i < n; ++i) {
      const float e = static_cast<float>(ds.m_values[i]) -
                      static_cast<float>(copy.filters[i].Extrapolate(s.policy, copy.history, now));
      error += e * e;
    }
    if (error > s.tolerance.Evaluate(distance)) return Send::kUnreliable;
  }
  if (s.maxInterval > 0 && elapsed > s.maxInterval && (copy.sentFlags & 7) != 7) return Send::kReliable;
  return Send::kNo;
}

// One bit per sample sent, newest in bit 0: 1 for a reliable one.
void NoteSent(uint8_t& flags, Send send) { flags = static_cast<uint8_t>(flags << 1 | (send == Send::kReliable)); }

}  // namespace

template <class DS, ExtrapolationSettings& (*Settings)()>
bool ExtrapolatedUpdateProtocol<DS, Settings>::AddToMessage(DuplicatedObject*, DataSetBase* dataset, uint8_t,
                                                            const Time& time, Message& message, bool full) {
  auto* ds = static_cast<DS*>(dataset);
  bool ok = message.AddInt64(time.GetValue());
  // A new duplica starts a new window, and the master's next samples are
  // forced so that every duplica catches up with it.
  if (full) ds->m_control.SetRaw(1);
  ok = ok && message.AddUInt8(ds->m_control.GetMode());
  for (auto v : ds->m_values) ok = ok && AddComponent(message, v);
  return ok;
}

template <class DS, ExtrapolationSettings& (*Settings)()>
bool ExtrapolatedUpdateProtocol<DS, Settings>::ExtractFromMessage(DuplicatedObject*, DataSetBase* dataset, uint8_t,
                                                                  Message& message, bool) {
  auto* ds = static_cast<DS*>(dataset);
  int64_t t = 0;
  uint8_t mode = 0;
  decltype(DS::m_values) values;
  if (!message.ExtractInt64(t) || !message.ExtractUInt8(mode)) return false;
  for (auto& v : values) {
    if (!ExtractComponent(message, v)) return false;
  }
  // A session time is never negative; one beyond any session's length
  // could not be stepped back from without overflowing.
  if (t < 0 || t > kMaxSampleTime) return false;
  Apply(*ds, Settings().policy, Time(t), values, mode, true, true, GetExtrapolationTime());
  return true;
}

template <class DS, ExtrapolationSettings& (*Settings)()>
bool ExtrapolatedUpdateProtocol<DS, Settings>::Refresh(DuplicatedObject*, DataSetBase* dataset, const Time& time) {
  auto* ds = static_cast<DS*>(dataset);
  ExtrapolationSettings& s = Settings();
  DrainDue(*ds, s.policy, time, true);
  constexpr int n = sizeof(DS::m_values) / sizeof(DS::m_values[0]);
  for (int i = 0; i < n; ++i) ds->m_values[i] = ds->filters[i].Extrapolate(s.policy, ds->history, time);
  return true;
}

template <class DS, ExtrapolationSettings& (*Settings)()>
void ExtrapolatedUpdateProtocol<DS, Settings>::OperationBegin(DOOperation* operation, DS& ds) {
  if (operation == nullptr || operation->GetType() != ChangeMasterStationOperation::kType) return;
  const auto* change = static_cast<ChangeMasterStationOperation*>(operation);
  DuplicatedObject* object = change->GetAssociatedDO();
  const DOHandle local = LocalStationHandle::Get();
  if (object == nullptr || local.IsNull() || change->GetNewMaster() != local || !object->IsADuplica()) return;
  const Time now = GetExtrapolationTime();
  ExtrapolatedUpdateProtocol().Refresh(object, &ds, now);
  ds.history.ClearPending();
  for (auto& filter : ds.filters) filter.ClearQueue();
  ds.m_control.SetRaw(3);
}

template <class DS, ExtrapolationSettings& (*Settings)()>
uint32_t ExtrapolatedUpdateProtocol<DS, Settings>::SendPass(DuplicatedObject* object, DataSetBase* dataset,
                                                            uint8_t index, const Time& time) {
  auto* ds = static_cast<DS*>(dataset);
  ExtrapolationSettings& s = Settings();
  Selection& stations = object->GetDuplicationSet();
  uint32_t messages = 0;
  auto build = [&]() -> std::unique_ptr<Message> {
    ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
    if (protocol == nullptr) return nullptr;
    std::unique_ptr<Message> m(protocol->CreateUpdate(object->GetHandle(), index));
    AddToMessage(object, dataset, index, time, *m, false);
    m->AddUInt8(0);  // a byte that receivers do not read
    return m;
  };
  bool sent = false;
  if (s.tolerance.DependsOnDistance()) {
    for (DOHandle h = stations.FindNextHandle(0); !h.IsNull(); h = stations.FindNextHandle(h)) {
      StationLink* link = StationLink::Of(stations.Peek(h));
      if (link == nullptr) continue;
      UpdateContextTable& table = link->GetUpdateContexts();
      auto* context = static_cast<ExtrapolationContext<DS>*>(table.Find(object->GetHandle(), index));
      if (context == nullptr) {
        context = new ExtrapolationContext<DS>;
        table.Set(object->GetHandle(), index, context);
      }
      const Send send = Decide(s, *ds, context->copy, link->GetObserverDistance(object->GetHandle()), time);
      if (send == Send::kNo) continue;
      sent = true;
      if (std::unique_ptr<Message> m = build()) {
        if (link->SendMessage(m.get(), send == Send::kReliable)) ++messages;
      }
      Apply(context->copy, s.policy, time, ds->m_values, ds->m_control.GetMode(), false, false, time);
      NoteSent(context->copy.sentFlags, send);
    }
  } else {
    // The sample goes into the master's own window whether or not a
    // station holds a duplica, so that it predicts what they would. One
    // message goes to every duplica.
    const Send send = Decide(s, *ds, *ds, -1.0f, time);
    if (send != Send::kNo) {
      sent = true;
      if (stations.GetCount() != 0) {
        if (std::unique_ptr<Message> m = build()) {
          object->SendToSelection(stations, m.get(), send == Send::kReliable);
          messages = 1;
        }
      }
      Apply(*ds, s.policy, time, ds->m_values, ds->m_control.GetMode(), false, false, time);
      NoteSent(ds->sentFlags, send);
    }
  }
  if (sent) ds->m_control.Step();
  return messages;
}

template <class DS, ExtrapolationSettings& (*Settings)()>
uint32_t ExtrapolatedUpdateProtocol<DS, Settings>::CustomUpdate(DuplicatedObject* object, DataSetBase* dataset,
                                                                uint8_t index, const Time& time) {
  auto* ds = static_cast<DS*>(dataset);
  // The update request holds the lock already; a caller of its own gets it.
  ScopedSchedulerLock hold;
  if (!ds->m_control.HasTopBit()) return SendPass(object, dataset, index, time);
  // A top-bit mode sends the master's own prediction, one millisecond
  // apart, three times over; its samples do not refit the master's models
  // while the mode keeps the top bit. Nothing is counted.
  ExtrapolationSettings& s = Settings();
  for (int64_t pass = 0; pass < 3; ++pass) {
    const Time t = time + pass;
    for (size_t i = 0; i < std::size(ds->m_values); ++i)
      ds->m_values[i] = ds->filters[i].Extrapolate(s.policy, ds->history, t);
    SendPass(object, dataset, index, t);
  }
  return 0;
}

ExtrapolationSettings& DDExAngleSettings() {
  static ExtrapolationSettings s;
  return s;
}
ExtrapolationSettings& DDExPos3Settings() {
  static ExtrapolationSettings s;
  return s;
}
ExtrapolationSettings& DDExRot1Settings() {
  static ExtrapolationSettings s;
  return s;
}
ExtrapolationSettings& DDExRot3Settings() {
  static ExtrapolationSettings s;
  return s;
}

void EDataSetOperationBegin(DOOperation* operation, DDExAngle& dataset) {
  DDExAngleProtocol::OperationBegin(operation, dataset);
}
void EDataSetOperationBegin(DOOperation* operation, DDExPos3& dataset) {
  DDExPos3Protocol::OperationBegin(operation, dataset);
}
void EDataSetOperationBegin(DOOperation* operation, DDExRot1& dataset) {
  DDExRot1Protocol::OperationBegin(operation, dataset);
}
void EDataSetOperationBegin(DOOperation* operation, DDExRot3& dataset) {
  DDExRot3Protocol::OperationBegin(operation, dataset);
}

template class ExtrapolatedUpdateProtocol<DDExAngle, DDExAngleSettings>;
template class ExtrapolatedUpdateProtocol<DDExPos3, DDExPos3Settings>;
template class ExtrapolatedUpdateProtocol<DDExRot1, DDExRot1Settings>;
template class ExtrapolatedUpdateProtocol<DDExRot3, DDExRot3Settings>;

}  // namespace Kit
