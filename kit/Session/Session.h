// The session interface: how the game and the kit's own jobs find
// sessions on the LAN and reach the local session description.
#pragma once
#include <cstdint>

#include "kit/Session/SessionDiscoveryTable.h"

namespace Kit {

class CallContext;

class Session {
 public:
  static constexpr uint32_t kErrClusterAlreadyInitialized = 0xE0030018u;
  static constexpr uint32_t kErrInvalidParameter = 0xE0000016u;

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
};

}  // namespace Kit
