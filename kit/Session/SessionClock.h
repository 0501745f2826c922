// The session clock: one well-known DO per session that gives every station
// the same time line in ms. Its master (on the session master) is the
// reference; every duplica keeps asking the master for its time with
// unreliable one-way calls and filters the answers: the first answer sets
// the offset outright, each later one moves it by 1/N of the difference.
// While a duplica has fewer than N answers it asks every 20 ms, afterwards
// every pulse period. Its frame (_DO_SessionClock, _DOC_SessionClock) is
// generated from ddl/SessionClockDDL.
#pragma once
#include <cstdint>

#include "kit/Core/Job.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Session/SessionDDL.h"

namespace Kit {

class WKHandle;

class SessionClock : public _DO_SessionClock {
 public:
  static constexpr uint32_t kErrInvalidParameter = 0xE0000012u;
  static constexpr uint32_t kFastPulseMs = 20;
  static constexpr uint32_t kCallFlags = 0x10 | 0x8 | 0x4;

  SessionClock();
  ~SessionClock() override;

  // --- the current kit instance's clock
  static SessionClock* GetInstance();
  // The session time; 0 without a clock.
  static void GetTime(Time& out);
  static Time GetTimeValue();
  static bool IsReady();
  // The clock DO of a well-known handle; null (0xE0030007) for a handle of
  // another class.
  static SessionClock* CreateWellKnownDO(WKHandle& handle);
  // The extension's hooks: the master's clock made, started and published.
  static void StartOnMaster();
  static void InstallHooks();

  // --- kit-wide settings (0 or an invalid period: 0xE0000012, false)
  static bool SetReadyCount(uint32_t count);
  static bool SetPulsePeriod(int32_t ms);
  static bool SetFilterLength(uint32_t length);
  static uint32_t GetReadyCount();
  static int32_t GetPulsePeriod();
  static uint32_t GetFilterLength();

  // --- this clock
  Time ReadTime();
  void Start();
  void SetTime(int64_t sessionTime);
  void AddSample(int64_t estimate);
  bool SetSpeed(float factor);
  void AdjustTime(int64_t delta);

  bool IsSynchronized() const { return m_synchronized; }
  bool GetReady() const { return m_ready; }
  float GetSpeed() const { return m_speed; }
  int32_t GetOffset() const { return m_offset; }
  float GetFilteredOffset() const { return m_filteredOffset; }
  float GetWeightTotal() const { return m_weightTotal; }
  uint32_t GetResponses() const { return m_responses; }
  bool IsPulsing() const { return m_pulseJob != nullptr; }
  // The delay before the next request.
  uint32_t GetPulseDelay() const;

  // --- the remote methods
  // Sends one request to the master (the pulse).
  void SendPulse();
  // On the master: answers t0 to caller.
  void OnSyncRequest(DOHandle caller, uint64_t t0, const Time& received);
  // On a duplica: one answer.
  void OnSyncResponse(uint64_t t0, uint64_t masterTime, uint32_t delay, const Time& received);

  bool IsACoreDO() const override { return true; }
  bool IsDuplicatedDuringJoin() const override { return true; }
  void OnOperationEnd(DOOperation* operation) override;

  // The local clock the session time is built on, in ms.
  static Time LocalTime();

 private:
  class JobSendPulse;
  void StartPulse();
  void StopPulse();

  bool m_synchronized = false;
  bool m_ready = false;
  float m_speed = 1.0f;
  int32_t m_offset = 0;
  float m_filteredOffset = 0.0f;
  float m_weight = 0.1f;
  float m_weightTotal = 0.0f;
  uint32_t m_responses = 0;
  bool m_sendingPulse = false;
  Time m_lastPulse;
  Job* m_pulseJob = nullptr;
};

}  // namespace Kit
