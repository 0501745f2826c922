#include "kit/Plugins/RootTransport.h"

#include <map>
#include <mutex>
#include <utility>

#include "kit/Core/DatagramLink.h"
#include "kit/Core/Job.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Plugins/Network.h"

namespace Kit {
namespace {

// Which root transport opened each socket. The link hands out what any of
// the process's sockets received, so that a process with more than one root
// transport (a server with a root for each service port) must route each
// datagram by the root that owns its socket, not by the one that read it.
struct SocketOwners {
  std::recursive_mutex lock;
  std::map<int, RootTransport*> owners;
};

SocketOwners& Owners() {
  static SocketOwners owners;
  return owners;
}

}  // namespace

// The scheduled receive: each run takes what the link holds and routes it.
// The transport detaches it (under the scheduler lock, so never in the
// middle of a run on another thread) before it goes; a detached job ends.
class RootTransportReceiveJob : public PeriodicJob {
 public:
  explicit RootTransportReceiveJob(RootTransport* transport)
      : PeriodicJob("RootTransport::Receive"), m_transport(transport) {
    SetPeriod(RootTransport::kReceivePeriodMs);
  }
  void Execute() override {
    if (m_transport == nullptr) {
      SetState(kComplete);
      return;
    }
    m_transport->ServiceReceive();
  }
  void Detach() { m_transport = nullptr; }

 private:
  RootTransport* m_transport;
};

bool RootTransport::s_useThreads = true;

RootTransport::RootTransport(const ChecksumSeeds& seeds) : m_seeds(seeds) {}

RootTransport::~RootTransport() {
  std::vector<Port> open;
  {
    ScopedCS ports(m_portsLock);
    open = m_ports;
  }
  for (const Port& p : open) StopListen(p.port);
  StopReceiving();
  ReapRetired();
}

void RootTransport::UseThreads(bool on) { s_useThreads = on; }

bool RootTransport::GetUseThreads() { return s_useThreads; }

RootTransport::Entry* RootTransport::Find(uint8_t streamByte) {
  for (Entry& e : m_streams) {
    if (e.stream != nullptr && e.streamByte == streamByte) return &e;
  }
  return nullptr;
}

bool RootTransport::RegisterStream(Stream* stream, uint8_t type, uint8_t port) {
  if (stream == nullptr) return false;
  const uint8_t streamByte = StreamByte(type, port);
  ScopedCS lock(m_lock);
  if (Find(streamByte) != nullptr) {
    EventLog::Log(EventLog::kError, "Stream %d:%d is already registered", type, port);
    return false;
  }
  for (Entry& e : m_streams) {
    if (e.stream == nullptr) {
      e.stream = stream;
      e.streamByte = streamByte;
      return true;
    }
  }
  EventLog::Log(EventLog::kError,
                "There are no more streams available.  The limit of 16 streams per process has been reached");
  return false;
}

void RootTransport::UnregisterStream(uint8_t type, uint8_t port) {
  ScopedCS lock(m_lock);
  if (Entry* e = Find(StreamByte(type, port))) e->stream = nullptr;
}

Stream* RootTransport::FindStream(uint8_t streamByte) {
  ScopedCS lock(m_lock);
  Entry* e = Find(streamByte);
  return e != nullptr ? e->stream : nullptr;
}

bool RootTransport::PrepareDatagram(uint8_t type, uint8_t sourcePort, uint8_t destinationPort,
                                    const PacketOut& packet, Buffer& out) const {
  return packet.WriteDatagram(StreamByte(type, sourcePort), StreamByte(type, destinationPort), m_seeds.Get(type), out);
}

bool RootTransport::Route(const uint8_t* datagram, size_t size, uint32_t address, uint16_t port) {
  ScopedCS lock(m_lock);
  ++m_counters.received;
  RUDPHeader header;
  const RUDPCheck check = CheckRUDPDatagram(datagram, size, m_seeds, header);
  uint32_t held = 0;
  if (check != RUDPCheck::kGood) {
    ++m_counters.refused;
    if (m_trace.Allow(address, port, Time::GetTime(), &held)) {
      EventLog::Log(EventLog::kWarning, "Dropped a datagram of %u bytes from port %u: %s (and %u more not shown)",
                    static_cast<unsigned>(size), port, RUDPCheckText(check), held);
    }
    return false;
  }
  Entry* e = Find(header.destination);
  if (e == nullptr) {
    ++m_counters.unrouted;
    if (m_trace.Allow(address, port, Time::GetTime(), &held)) {
      EventLog::Log(EventLog::kNotice, "Dropped a datagram for stream byte 0x%02X: no stream (and %u more not shown)",
                    header.destination, held);
    }
    return false;
  }
  auto* packet = new PacketIn(header, datagram + header.Size(), static_cast<uint32_t>(size - header.Size()),
                              address, port);
  ++m_counters.delivered;
  if (!e->stream->ProcessPacket(packet)) {
    ++m_counters.returned;
    packet->Release();
  }
  return true;
}

int RootTransport::OpenSocket(uint16_t port) {
  ScopedCS hold(m_linkLock);
  return DatagramLink::Platform().OpenSocket(port);
}

bool RootTransport::StartListen(uint16_t port, uint16_t* chosen) {
  ScopedCS ports(m_portsLock);
  for (const Port& p : m_ports) {
    if (port != 0 && p.port == port) {
      if (chosen != nullptr) *chosen = port;
      return true;
    }
  }
  // No request of the network module reports the port a socket bound, so
  // a free one is found by binding candidates upward from the kit port.
  const uint16_t first = port != 0 ? port : Network::GetKitPort();
  const int tries = port != 0 ? 1 : kPortCandidates;
  uint16_t bound = 0;
  int socket = 0;
  for (int i = 0; i < tries && first + i <= 0xFFFF; ++i) {
    bound = static_cast<uint16_t>(first + i);
    bool ours = false;
    for (const Port& p : m_ports) ours = ours || p.port == bound;
    if (ours) continue;
    socket = OpenSocket(bound);
    // Only a port in use (the host refused the bind) is worth another try.
    if (socket > 0 || socket != DatagramLink::kErrPortInUse) break;
  }
  if (socket <= 0) {
    EventLog::Log(EventLog::kError, "Cannot listen on UDP port %u (%d)", port != 0 ? port : first, socket);
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  if (m_ports.empty() && !StartReceiving()) {
    ScopedCS link(m_linkLock);
    DatagramLink::Platform().CloseSocket(socket);
    return false;
  }
  m_ports.push_back({bound, socket});
  {
    std::lock_guard<std::recursive_mutex> owners(Owners().lock);
    Owners().owners[socket] = this;
  }
  uint32_t address;
  {
    ScopedCS link(m_linkLock);
    address = DatagramLink::Platform().LocalAddress();
  }
  StationURL url;
  url.SetInetAddress(address, bound);
  url.SetFlag(kURLFlagListening);
  m_urls.insert(m_urls.begin(), url);
  if (chosen != nullptr) *chosen = bound;
  return true;
}

void RootTransport::StopListen(uint16_t port) {
  bool last = false;
  {
    ScopedCS ports(m_portsLock);
    auto it = m_ports.begin();
    while (it != m_ports.end() && it->port != port) ++it;
    if (it == m_ports.end()) return;
    {
      std::lock_guard<std::recursive_mutex> owners(Owners().lock);
      auto o = Owners().owners.find(it->socket);
      if (o != Owners().owners.end() && o->second == this) Owners().owners.erase(o);
    }
    {
      ScopedCS link(m_linkLock);
      DatagramLink::Platform().CloseSocket(it->socket);
    }
    m_ports.erase(it);
    for (auto u = m_urls.begin(); u != m_urls.end(); ++u) {
      if (u->GetPort() == port) {
        m_urls.erase(u);
        break;
      }
    }
    last = m_ports.empty();
  }
  // Outside the ports lock: the transport thread may be waiting for it.
  if (last) StopReceiving();
}

bool RootTransport::IsListening(uint16_t port) {
  ScopedCS ports(m_portsLock);
  for (const Port& p : m_ports) {
    if (p.port == port) return true;
  }
  return false;
}

bool RootTransport::Send(uint16_t port, uint8_t type, uint8_t sourcePort, uint8_t destinationPort,
                         const PacketOut& packet) {
  Buffer datagram(kRUDPMaxDatagram);
  bool sent = false;
  if (PrepareDatagram(type, sourcePort, destinationPort, packet, datagram)) {
    ScopedCS ports(m_portsLock);
    for (const Port& p : m_ports) {
      if (p.port != port) continue;
      ScopedCS link(m_linkLock);
      sent = DatagramLink::Platform().SendTo(p.socket, datagram.GetData(), static_cast<int>(datagram.GetSize()),
                                         packet.GetDestinationAddress(), packet.GetDestinationPort()) >= 0;
      break;
    }
  }
  // Counted without the routing lock: a sender may hold locks that a
  // stream being delivered to on the transport thread waits for.
  ++(sent ? m_sent : m_unsent);
  return sent;
}

uint32_t RootTransport::GetLocalURLCount() {
  ScopedCS ports(m_portsLock);
  return static_cast<uint32_t>(m_urls.size());
}

bool RootTransport::GetLocalURL(uint32_t index, StationURL& out) {
  ScopedCS ports(m_portsLock);
  if (index >= m_urls.size()) return false;
  out = m_urls[index];
  return true;
}

uint32_t RootTransport::ServiceReceive(const volatile bool* stop) {
  uint32_t routed = 0;
  while (stop == nullptr || !*stop) {
    DatagramLink::Datagram d;
    {
      ScopedCS link(m_linkLock);
      if (DatagramLink::Platform().ReceiveAny(&d, 0) != 1) return routed;
    }
    {
      std::unique_lock<std::recursive_mutex> owners(Owners().lock);
      auto o = Owners().owners.find(d.socket);
      if (o != Owners().owners.end() && o->second != this) {
        if (o->second->Route(d.data.data(), d.data.size(), d.address, static_cast<uint16_t>(d.port))) ++routed;
        continue;
      }
    }
    if (Route(d.data.data(), d.data.size(), d.address, static_cast<uint16_t>(d.port))) ++routed;
  }
  return routed;
}

bool RootTransport::StartReceiving() {
  ReapRetired();
  if (s_useThreads) {
    m_thread = new TransportThread(this);
    if (m_thread->thread.Launch(&RootTransport::ThreadBody, m_thread) &&
        m_thread->thread.SetPriority(kThreadPriority)) {
      return true;
    }
    EventLog::Log(EventLog::kError, "The transport thread did not start");
    m_thread->stop = true;
    while (!m_thread->thread.HasFinished()) Thread::Sleep(kIdleMs);
    delete m_thread;
    m_thread = nullptr;
    return false;
  }
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) {
    EventLog::Log(EventLog::kError, "No kit scheduler to receive on: the transport runs without threads");
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  // The reference new gives is the transport's (StopReceiving lets it go);
  // the scheduler takes its own while the job is queued.
  m_job = new RootTransportReceiveJob(this);
  return scheduler->Queue(m_job);
}

void RootTransport::StopReceiving() {
  TransportThread* thread;
  RootTransportReceiveJob* job;
  bool own;
  {
    // Taken under the ports lock, so that a port opened meanwhile starts
    // receiving afresh.
    ScopedCS ports(m_portsLock);
    thread = m_thread;
    job = m_job;
    m_thread = nullptr;
    m_job = nullptr;
    own = thread != nullptr && thread->thread.IsCurrent();
    if (thread != nullptr) thread->stop = true;
    if (own) {
      // A stream closed the last port while this thread delivered to it:
      // the thread ends when the delivery returns, and is deleted later.
      std::swap(thread, m_retired);
    }
  }
  if (thread != nullptr) {
    while (!thread->thread.HasFinished()) Thread::Sleep(kIdleMs);
    delete thread;
  }
  if (job != nullptr) {
    {
      ScopedSchedulerLock hold;
      job->Detach();
    }
    job->ReleaseRef();
  }
}

void RootTransport::ReapRetired() {
  TransportThread* retired;
  {
    ScopedCS ports(m_portsLock);
    retired = m_retired;
    if (retired == nullptr || retired->thread.IsCurrent()) return;
    m_retired = nullptr;
  }
  while (!retired->thread.HasFinished()) Thread::Sleep(kIdleMs);
  delete retired;
}

void RootTransport::ThreadBody(void* self) {
  auto* t = static_cast<TransportThread*>(self);
  while (!t->stop) {
    if (t->transport->ServiceReceive(&t->stop) == 0 && !t->stop) Thread::Sleep(kIdleMs);
  }
}

bool RootTransport::HasTransportThread() {
  ScopedCS ports(m_portsLock);
  return m_thread != nullptr;
}

RootTransport::Counters RootTransport::GetCounters() {
  ScopedCS lock(m_lock);
  Counters c = m_counters;
  c.sent = m_sent;
  c.unsent = m_unsent;
  return c;
}

}  // namespace Kit
