#include "kit/Session/SessionClock.h"

#include <cmath>
#include <limits>

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/SessionClockExtension.h"

namespace Kit {
namespace {

// Times from the network can be anything: the sums run wide and come back
// to the clock's integer types at their ends rather than overflowing.
using Wide = __int128;

template <typename Int>
Int Saturate(Wide v) {
  if (v < static_cast<Wide>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v > static_cast<Wide>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

template <typename Int>
Int WholeMs(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(std::trunc(v));
}

struct Settings {
  uint32_t readyCount = 10;
  int32_t pulsePeriod = 2000;
  uint32_t filterLength = 10;
};
Settings s_settings;
SessionClock* s_current = nullptr;

_DOC_SessionClock* Descriptor() {
  return static_cast<_DOC_SessionClock*>(DOClass::FindDOClass(_DO_SessionClock::s_uiClassID));
}

bool Refuse() {
  SystemError::SignalError(SessionClock::kErrInvalidParameter);
  return false;
}

}  // namespace

// The pulse: one request to the master per run. A clock that goes lets go
// of it; the job then ends at its next run.
class SessionClock::JobSendPulse : public Job {
 public:
  explicit JobSendPulse(SessionClock* clock) : Job("SessionClock::JobSendPulse"), clock_(clock) {}
  void Detach() { clock_ = nullptr; }
  void Execute() override {
    ScopedSchedulerLock hold;
    if (clock_ == nullptr) {
      SetState(kComplete);
      return;
    }
    clock_->SendPulse();
    const int32_t period = s_settings.pulsePeriod;
    if (clock_->GetResponses() >= s_settings.filterLength && period < 0) {
      SetState(kComplete);  // calibrated, and no further pulses wanted
      return;
    }
    SetDelay(clock_->GetPulseDelay());
    SetState(kWaiting);
  }

 private:
  SessionClock* clock_;
};

// --- the calls

bool _DOC_SessionClock::DispatchCallMethod(CallMethodOperation* call) {
  auto* clock = static_cast<SessionClock*>(call->GetTargetObject());
  if (clock == nullptr) return false;
  Message* in = call->GetCallMessage();
  const uint32_t id = call->GetMethodID();
  if (id == GetMethodID(kSyncRequest)) {
    uint64_t t0 = 0;
    if (!in->ExtractUInt64(t0)) return false;
    clock->OnSyncRequest(DOHandle(call->GetOrigin()), t0, in->GetReceptionTime());
  } else if (id == GetMethodID(kSyncResponse)) {
    uint64_t t0 = 0, ts = 0;
    uint32_t delay = 0;
    if (!in->ExtractUInt64(t0) || !in->ExtractUInt64(ts) || !in->ExtractUInt32(delay)) return false;
    clock->OnSyncResponse(t0, ts, delay, in->GetReceptionTime());
  } else if (id == GetMethodID(kAdjustTime)) {
    int64_t delta = 0;
    if (!in->ExtractInt64(delta)) return false;
    clock->AdjustTime(delta);
  } else {
    return _DOC_RootDO::DispatchCallMethod(call);
  }
  call->GetResponseMessage();
  return true;
}

bool _DOC_SessionClock::ExtractRMCResponse(RMCContext* context) {
  const uint32_t id = context->GetMethodID();
  if (FindMethod(id) != kMethodCount) return true;
  return _DOC_RootDO::ExtractRMCResponse(context);
}

// --- the clock

SessionClock::SessionClock() {
  if (s_current == nullptr) s_current = this;
}

SessionClock::~SessionClock() {
  StopPulse();
  if (s_current == this) s_current = nullptr;
}

Time SessionClock::LocalTime() { return Time::GetTime(); }

SessionClock* SessionClock::GetInstance() { return s_current; }

void SessionClock::GetTime(Time& out) { out = GetTimeValue(); }

Time SessionClock::GetTimeValue() {
  ScopedSchedulerLock hold;
  return s_current != nullptr ? s_current->ReadTime() : Time(0);
}

bool SessionClock::IsReady() {
  ScopedSchedulerLock hold;
  return s_current != nullptr && s_current->m_ready;
}

SessionClock* SessionClock::CreateWellKnownDO(WKHandle& handle) {
  if (handle.GetHandle().GetClassID() != s_uiClassID) {
    SystemError::SignalError(kErrInvalidConstruction);
    return nullptr;
  }
  return static_cast<SessionClock*>(DuplicatedObject::CreateWellKnownDO(handle));
}

void SessionClock::StartOnMaster() {
  SessionClock* clock = CreateWellKnownDO(g_hSessionClock);
  if (clock == nullptr) return;
  clock->Start();
  clock->Publish(0);
}

void SessionClock::InstallHooks() {
  SessionClockExtDDLDeclarations::Get().SetRegistration(&_DO_SessionClock::RegisterClass);
  SessionClockExtension::SetClock({&SessionClock::GetTimeValue, &SessionClock::IsReady, &SessionClock::StartOnMaster});
}

bool SessionClock::SetReadyCount(uint32_t count) {
  if (count == 0) return Refuse();
  s_settings.readyCount = count;
  return true;
}

bool SessionClock::SetPulsePeriod(int32_t ms) {
  if (ms != -1 && ms <= 0) return Refuse();
  s_settings.pulsePeriod = ms;
  return true;
}

bool SessionClock::SetFilterLength(uint32_t length) {
  if (length == 0) return Refuse();
  s_settings.filterLength = length;
  return true;
}

uint32_t SessionClock::GetReadyCount() { return s_settings.readyCount; }
int32_t SessionClock::GetPulsePeriod() { return s_settings.pulsePeriod; }
uint32_t SessionClock::GetFilterLength() { return s_settings.filterLength; }

Time SessionClock::ReadTime() {
  if (!m_synchronized) return Time(1);
  int64_t t = LocalTime().GetValue();
  if (m_speed != 1.0f) t = WholeMs<int64_t>(static_cast<double>(t) * m_speed);
  t = Saturate<int64_t>(static_cast<Wide>(t) + m_offset);
  return Time(t == 0 ? 1 : t);
}

void SessionClock::Start() {
  ScopedSchedulerLock hold;
  SetTime(0);
  m_ready = true;
}

void SessionClock::SetTime(int64_t sessionTime) {
  const auto local = WholeMs<int64_t>(static_cast<double>(LocalTime().GetValue()) * m_speed);
  const auto sample = Saturate<int32_t>(static_cast<Wide>(sessionTime) - local);
  m_filteredOffset = static_cast<float>(sample);
  m_weightTotal += 1.0f;
  m_offset = WholeMs<int32_t>(m_filteredOffset);
  m_synchronized = true;
}

void SessionClock::AddSample(int64_t estimate) {
  if (!m_synchronized) {
    SetTime(estimate);
    return;
  }
  const auto sample =
      WholeMs<int32_t>(static_cast<float>(estimate) - static_cast<float>(LocalTime().GetValue()) * m_speed);
  m_weight = 1.0f / static_cast<float>(s_settings.filterLength);
  m_weightTotal += m_weight;
  m_filteredOffset = static_cast<float>(sample) * m_weight + m_filteredOffset * (1.0f - m_weight);
  m_offset = WholeMs<int32_t>(m_filteredOffset);
}

bool SessionClock::SetSpeed(float factor) {
  if (!(factor >= 0.0f) || !std::isfinite(factor)) return Refuse();
  if (!m_synchronized) {
    m_speed = factor;
    return true;
  }
  const Time now = ReadTime();
  m_speed = factor;
  SetTime(now.GetValue());
  return true;
}

void SessionClock::AdjustTime(int64_t delta) { SetTime(ReadTime().GetValue() + delta); }

uint32_t SessionClock::GetPulseDelay() const {
  if (m_responses < s_settings.filterLength || s_settings.pulsePeriod < 0) return kFastPulseMs;
  return static_cast<uint32_t>(s_settings.pulsePeriod);
}

void SessionClock::SendPulse() {
  _DOC_SessionClock* d = Descriptor();
  if (m_sendingPulse || d == nullptr) return;
  m_sendingPulse = true;
  m_lastPulse = LocalTime();
  RMCContext call;
  call.SetFlag(DOCallContext::kFlagToMaster | kCallFlags);
  if (call.PrepareCall(GetHandle(), d->GetMethodID(_DOC_SessionClock::kSyncRequest))) {
    call.GetCallMessage()->AddUInt64(static_cast<uint64_t>(m_lastPulse.GetValue()));
    call.Launch();
  }
  m_sendingPulse = false;
}

void SessionClock::OnSyncRequest(DOHandle caller, uint64_t t0, const Time& received) {
  _DOC_SessionClock* d = Descriptor();
  if (!IsADuplicationMaster() || d == nullptr || caller.IsNull()) return;
  const Time ts = ReadTime();
  const int64_t held = LocalTime().GetValue() - received.GetValue();
  RMCContext call(caller);
  call.SetFlag(kCallFlags);
  if (call.PrepareCall(GetHandle(), d->GetMethodID(_DOC_SessionClock::kSyncResponse))) {
    call.GetCallMessage()->AddUInt64(t0);
    call.GetCallMessage()->AddUInt64(static_cast<uint64_t>(ts.GetValue()));
    call.GetCallMessage()->AddUInt32(static_cast<uint32_t>(held < 0 ? 0 : held));
    call.Launch();
  }
}

void SessionClock::OnSyncResponse(uint64_t t0, uint64_t masterTime, uint32_t delay, const Time& received) {
  if (!IsADuplica()) return;
  const int64_t now = LocalTime().GetValue();
  const int64_t l = now - received.GetValue();
  const Wide r = static_cast<Wide>(now) - static_cast<int64_t>(t0);
  // Half the round trip less the master's and our own holding time.
  const Wide estimate = static_cast<Wide>(static_cast<int64_t>(masterTime)) + (r - delay - l) / 2 + l;
  AddSample(Saturate<int64_t>(estimate));
  ++m_responses;
  if (!m_ready && m_responses >= s_settings.readyCount) m_ready = true;
}

void SessionClock::StartPulse() {
  if (m_pulseJob != nullptr) return;
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return;
  m_pulseJob = new ("SessionClock", 2) JobSendPulse(this);
  scheduler->Queue(m_pulseJob);
}

void SessionClock::StopPulse() {
  if (m_pulseJob == nullptr) return;
  static_cast<JobSendPulse*>(m_pulseJob)->Detach();
  m_pulseJob->ReleaseRef();
  m_pulseJob = nullptr;
}

void SessionClock::OnOperationEnd(DOOperation* operation) {
  switch (operation->GetType()) {
    case AddToStoreOperation::kType:
      if (IsADuplica()) StartPulse();
      break;
    case RemoveFromStoreOperation::kType:
      StopPulse();
      break;
    case ChangeMasterStationOperation::kType: {
      auto* change = static_cast<ChangeMasterStationOperation*>(operation);
      const DOHandle local = LocalStationHandle::Get();
      if (change->GetNewMaster() == local) {
        StopPulse();
        m_ready = true;
      }
      if (change->GetPreviousMaster() == local && change->GetNewMaster() != local) StartPulse();
      break;
    }
    default:
      break;
  }
}

}  // namespace Kit
