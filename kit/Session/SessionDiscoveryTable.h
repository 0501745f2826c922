// Session discovery: the plug-in interface of a discovery method and the
// kit instance's table that holds the methods, the local session
// description and the hosting switch, and runs searches.
//
// A search collects the descriptions the methods report into the caller's
// list until its time-out, then completes the caller's call context with
// CallSuccess. The list is capped (kMaxFoundSessions): a flood of replies
// cannot grow it without bound.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Buffer.h"
#include "kit/Plugins/PluginObject.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Session/SessionDescription.h"

namespace Kit {

class CallContext;
class SessionDiscoveryTable;
class Transport;

class SessionDiscoveryProtocol : public PluginObject {
 public:
  ~SessionDiscoveryProtocol() override = default;

  virtual const char* GetName() const = 0;
  virtual void StartSearch() = 0;
  virtual void StopSearch() = 0;
  virtual void UpdateAnnouncement(SessionDescription& description) = 0;
  virtual void StartAnnouncement(SessionDescription& description) = 0;
  virtual void StopAnnouncement(SessionDescription& description) = 0;
  // The table goes away.
  virtual void Detach() = 0;
  // A datagram that arrived outside a connection; true when handled.
  virtual bool ProcessDatagram(uint32_t /*unused*/, const Buffer& /*payload*/, const StationURL& /*source*/) {
    return false;
  }

  void SetTransport(Transport* transport) { transport_ = transport; }
  Transport* GetTransport() const { return transport_; }
  void SetOwner(SessionDiscoveryTable* owner) { owner_ = owner; }
  SessionDiscoveryTable* GetOwner() const { return owner_; }

 private:
  Transport* transport_ = nullptr;
  SessionDiscoveryTable* owner_ = nullptr;
};

class SessionDiscoveryTable : public RootObject {
 public:
  // The most descriptions one search lists.
  static constexpr uint32_t kMaxFoundSessions = 64;
  using Filter = bool (*)(const SessionDescription&);
  using DescriptionList = std::list<SessionDescription>;

  // The first table made is the kit instance's until it is destroyed.
  SessionDiscoveryTable();
  // Detaches every registered protocol; deletes none.
  virtual ~SessionDiscoveryTable();
  static SessionDiscoveryTable* GetInstance();

  void SetTransport(Transport* transport) { transport_ = transport; }
  bool RegisterProtocol(SessionDiscoveryProtocol* protocol, bool select);
  bool UnregisterProtocol(SessionDiscoveryProtocol* protocol);
  bool SelectProtocol(SessionDiscoveryProtocol* protocol);
  SessionDiscoveryProtocol* FindProtocol(const char* name);
  bool SelectProtocolByName(const char* name);
  SessionDiscoveryProtocol* GetSelectedProtocol() const { return selected_; }

  void StartAnnouncing();
  void StopAnnouncing();
  void Reannounce();

  SessionDescription& GetLocalDescription() { return local_; }
  bool IsHosting() const { return hosting_ != 0; }
  void SetHosting(bool on) { hosting_ = on ? 1 : 0; }

  // Starts a search on context (under the scheduler lock): the found
  // descriptions the filter accepts (all, without one) are appended to list
  // until timeoutMs has passed. False, nothing started, when context cannot
  // start or list is null.
  bool FindSessions(CallContext* context, DescriptionList* list, Filter filter, uint32_t timeoutMs);
  // A found session: listed while a search collects and the filter accepts
  // it, as long as the list is not full.
  void AddFoundSession(const SessionDescription& description);
  bool IsSearching();
  // Gives a datagram from outside a connection to the LAN protocol, then
  // to the selected one when that is another.
  bool RouteDatagram(uint32_t unused, const Buffer& payload, const StationURL& source);

  // The search's end after its time-out: the methods stop searching and
  // the call succeeds (unless it was cancelled or is gone).
  void CompleteFindSession(uint32_t callId);
  // Replies from now on are dropped.
  void ClearSearchTarget();

 private:
  CriticalSection protocolLock_;
  std::vector<SessionDiscoveryProtocol*> protocols_;
  SessionDiscoveryProtocol* selected_ = nullptr;
  Transport* transport_ = nullptr;
  CriticalSection searchLock_;
  DescriptionList* target_ = nullptr;
  Filter filter_ = nullptr;
  uint32_t dropped_ = 0;  // found sessions over the cap in this search
  SessionDescription local_;
  uint8_t hosting_ = 0;
};

}  // namespace Kit
