// The session DO and the session interface. One well-known session DO
// (g_hCoreSession) runs per session; its master is the session master, which
// answers LAN queries (hosting follows mastership), and its datasets carry
// the advertised description, the session's name and ID, its state and one
// word of the game's to every participant. The interface is how the game
// and the kit's own jobs find sessions on the LAN and reach the local
// session description.
// The session DO's frame (_DO_Session, _DOC_Session) is generated from
// ddl/SessionDDL.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Session/SessionDDL.h"
#include "kit/Session/SessionDataSets.h"
#include "kit/Session/SessionDiscoveryTable.h"

namespace Kit {

class CallContext;
class JoinSessionOperation;
class RMCContext;
class StationURL;

class Session : public _DO_Session {
 public:
  static constexpr uint32_t kErrClusterAlreadyInitialized = 0xE0030018u;
  static constexpr uint32_t kErrInvalidParameter = 0xE0000016u;
  static constexpr uint32_t kErrWellKnownMissing = 0xE003000Au;
  static constexpr uint32_t kErrWellKnownExists = 0xE003000Bu;
  static constexpr uint32_t kErrJoinDenied = 0xE0030011u;
  static constexpr uint32_t kErrJoinFailed = 0xE0030012u;
  using JoinApprovalCallback = void (*)(JoinSessionOperation* operation);

  // Makes the local station the master of a new session named name (cut
  // to 127 characters): station 1, the session DO, the ID generators, and
  // the session advertised through the selected discovery protocol. With
  // listen the DO stream opens on the well-known port first. False (the
  // protocol stopped) when any of it fails.
  static bool CreateSession(const char* name, bool listen);
  // Before the local station leaves: every user object it masters that
  // outlives its station is handed to another station taking part, the
  // others are deleted; the session clock, when mastered here, goes too.
  // Call again until it answers 0: the number of hand-overs still under way.
  static uint32_t HandOverUserMasters();
  // Starts a join of the session at hostURLs on context: true once the join
  // job is queued; context ends in CallSuccess, or in CallFailure with
  // result 2 (failed) or 3 (denied). False, context failed, when a session
  // object is here already or the protocol cannot start.
  static bool JoinSession(CallContext* context, const std::vector<StationURL>& hostURLs);
  // The session a search found, by its host URL.
  static bool JoinSession(CallContext* context, const SessionDescription& description);
  // The blocking form (not on a scheduler worker thread): false with
  // kErrJoinDenied or kErrJoinFailed when the join did not succeed.
  static bool JoinSession(const std::vector<StationURL>& hostURLs);
  // The game's say on every join request (on the session master); without
  // one, or when it leaves the verdict open, the join is accepted.
  static void SetJoinApprovalCallback(JoinApprovalCallback callback);
  static void ApproveJoin(JoinSessionOperation* operation);
  // No multicast interface runs in this system: nothing to tell.
  static void NotifyMulticastInterface(Session* session, DOHandle station) { (void)session, (void)station; }
  static DOHandle GetSessionHandle();

  // On the master: the station's five URLs (empty ones included); none
  // when station names no station DO here.
  static std::vector<StationURL> RetrieveURLs(DOHandle station);
  // Asks the session master for station's URLs on context; they land in
  // result. False when the call cannot go.
  static bool CallRetrieveURLs(Session* session, RMCContext* context, DOHandle station, std::vector<StationURL>* result);

  // The termination barrier, on the master: every other station passes at
  // once and is recorded; the master's own station passes only once every
  // recorded station has gone, and a master that took over from a leaving
  // one only once that one has gone.
  bool SynchronizeTermination(DOHandle station);
  // Asks the session master to let station through the barrier on context;
  // the answer lands in result. False when the call cannot go.
  static bool CallSynchronizeTermination(Session* session, RMCContext* context, uint8_t* result, DOHandle station);

  // 0 without a session object here, 1 when this station masters it, 2
  // when it holds a duplica.
  static uint32_t GetRole();

  // Starts a LAN search on context: the found descriptions are appended to
  // list and context completes (CallSuccess) once timeoutMs has passed.
  // With filter, only hosts with the local access key and build number are
  // listed. False (with the kit error) while in a session or without a
  // list. The protocol is started for the search when it is not listening.
  static bool FindSessions(CallContext* context, SessionDiscoveryTable::DescriptionList* list, bool filter,
                           uint32_t timeoutMs);
  // The blocking form: the number of entries in list after the search (0
  // when it did not start). Not on a scheduler worker thread.
  static uint32_t FindSessions(SessionDiscoveryTable::DescriptionList* list, bool filter, uint32_t timeoutMs);
  // Whether a found description passes the search filter.
  static bool MatchesLocalProduct(const SessionDescription& description);

  // The kit instance's local description; null before the kit runs.
  static SessionDescription* GetLocalDescription();
  static bool RegisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol, bool select);
  static bool UnregisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol);
  // The local description's access key (the game's, empty without one),
  // version and build from the kit's product record.
  static void UpdateLocalProductInfo();

  // The local session DO, or null (typed access on g_hCoreSession).
  static Session* GetInstance();
  // The session's name, or null when it has none.
  static const char* GetName(Session* session);
  static uint8_t GetSessionState(Session* session) { return session->m_dsSessionState.m_bySessionState; }
  // Stores the state, mirrors it and sends it to the duplicas.
  static void SetSessionState(Session* session, uint8_t state);
  // The last state seen here; it outlives the session DO.
  static uint32_t GetSessionStateMirror();
  // The local description takes the product information, the session's
  // name and ID.
  static void UpdateLocalDescription(Session* session);
  // The local description's advertised part goes to the duplicas.
  static void PublishLocalDescription(Session* session);
  // The local description's change callback: a master publishes it again.
  static void OnLocalDescriptionChange();

  bool IsAGlobalDO() const override { return true; }
  bool IsDuplicatedDuringJoin() const override { return true; }
  void OnOperationBegin(DOOperation* operation) override;
  void OnOperationEnd(DOOperation* operation) override;
  void NotifyDataSetOperation(DOOperation* operation, bool after) override;

 private:
  std::vector<DOHandle> m_terminationCallers;
  // The master station this one took over from while it was leaving.
  DOHandle m_leavingMaster;
  // The master's own station once its termination passed.
  DOHandle m_terminatedMaster;
};

}  // namespace Kit
