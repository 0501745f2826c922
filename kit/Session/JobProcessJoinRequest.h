// Admitting a joining station: the session master's job for one
// JOIN_REQUEST. It checks the master's own state and the request's
// authentication record, creates the joining station's Station DO, asks the
// game's approval hook, connects back, sends the welcome, gives the joiner
// the session's objects and the mastership of its station DO, and waits
// until the joiner takes part.
//
// JoinAdmission receives the requests from the protocol. Jobs are capped:
// a request beyond the cap is dropped (counted, one notice a second), so a
// flood of requests cannot grow memory; the joiner's own wait ends it, and
// it may try again.
#pragma once
#include <cstdint>
#include <memory>

#include "kit/Core/Result.h"
#include "kit/Core/StepSequenceJob.h"
#include "kit/Core/SystemComponent.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/Station.h"

namespace Kit {

class EndPoint;
class JoinSessionOperation;

class JobProcessJoinRequest : public StepSequenceJob {
 public:
  static constexpr uint32_t kWaitMs = 50;
  static constexpr uint32_t kTraceCategory = 4;

  JobProcessJoinRequest(EndPoint* endPoint, const JoinAuthentication& authentication,
                        const StationIdentification& identification);
  ~JobProcessJoinRequest() override;
  void PreStep() override;

  // Admission jobs alive in this process.
  static uint32_t GetLiveCount();
  // Teardown: every job still queued lets go of its joiner's end point,
  // its new station and its use of the join component before the kit core
  // frees them; such a job then fails.
  static void ReleaseAllEndPoints();
  DOHandle GetNewStation() const { return newStationHandle_; }

  void ReceivedRequest();
  void CheckStationState();
  void AuthenticateRequest();
  void CreateStation();
  void ApproveJoinOperation();
  void InitiateConnection();
  void CompleteConnection();
  void WelcomeStation();
  void MigrateStation();
  void DuplicateOnSessionMaster();
  void WaitForParticipating();
  void AddStationToSession();
  void JoinSuccess();
  void JoinDenied();
  void JoinFailed();

 private:
  static void OnConnected(EndPoint* endPoint, uint64_t context, const Result& result);
  void Wait(uint32_t ms);
  void LetGoOfEndPoint();
  void DeleteNewStation();
  // The session's objects that a joining station receives, and the new
  // station to every station that takes part.
  void DuplicateToNewStation(Station* station);

  EndPoint* endPoint_;
  AuthenticationInfo authentication_;
  StationIdentification identification_;
  uint8_t participating_ = 0;
  DORef newStation_;
  DOHandle newStationHandle_;
  std::unique_ptr<JoinSessionOperation> operation_;
  SystemComponentUse use_;
};

// The protocol's receiver of JOIN_REQUESTs: one admission job each, up to
// the cap.
class JoinAdmission : public JoinProcessing {
 public:
  static constexpr uint32_t kMaxJobs = 16;
  void OnJoinRequest(EndPoint* endPoint, const JoinAuthentication& authentication,
                     const JoinIdentification& identification) override;
  // The admissions' and the station connection jobs' end points, and the
  // station DOs those jobs hold.
  void ReleaseEndPoints() override;
  uint64_t GetDroppedCount() const { return dropped_; }

 private:
  uint64_t dropped_ = 0;
  Time lastNotice_;
};

}  // namespace Kit
