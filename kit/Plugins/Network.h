// The kit instance's network object, in instance slot 1: the checksum seed
// of every RUDP stream type and the root transport that routes by them.
// Users take a reference with AcquireInstance (the first makes the object)
// and give it back with ReleaseInstance (the last deletes it and clears the
// slot). The process-wide network settings live here too.
#pragma once
#include <cstdint>

#include "kit/Core/InstanceControl.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Plugins/RUDPHeader.h"
#include "kit/Plugins/RootTransport.h"

namespace Kit {

class DuplicatedObject;
class Message;
class SelectionIteratorBase;

// Delivery of one DO message to the stations of a selection at once. An
// optional per-instance object that this system does not install: the
// network object's pointer to it stays null.
class MulticastInterface : public RootObject {
 public:
  virtual ~MulticastInterface() = default;
  virtual bool Deliver(Message* message, SelectionIteratorBase* stations, DuplicatedObject* object, bool reliable) = 0;
  virtual void OnSessionStart() = 0;
  virtual void OnStationAdded(uint32_t stationHandle) = 0;
};

class Network : public RefCountedObject, public InstanceControl {
 public:
  static constexpr uint32_t kSlot = 1;
  static constexpr uint16_t kDefaultPort = 9103;
  static constexpr uint32_t kDefaultConnectionTimeout = 30000;  // ms

  static Network* AcquireInstance();
  static void ReleaseInstance();
  // The network object in slot 1, or null.
  static Network* GetInstance();

  ChecksumSeeds& GetChecksumSeeds() { return m_seeds; }
  RootTransport& GetRootTransport() { return m_rootTransport; }
  // The local station URLs: those of the root transport's open ports, the
  // newest first, read under its lock.
  uint32_t GetLocalURLCount() { return m_rootTransport.GetLocalURLCount(); }
  bool GetLocalURL(uint32_t index, StationURL& out) { return m_rootTransport.GetLocalURL(index, out); }
  // Not installed here: always null.
  MulticastInterface* GetMulticastInterface() const { return m_multicast; }

  // The kit's UDP port: the well-known port the object-duplication protocol
  // listens on and broadcasts go to (9103 until the game sets it).
  static uint16_t GetKitPort() { return s_kitPort; }
  static void SetKitPort(uint16_t port) { s_kitPort = port; }
  // How long a station connection or a join may take, in ms.
  static uint32_t GetConnectionTimeout() { return s_connectionTimeout; }
  static void SetConnectionTimeout(uint32_t ms) { s_connectionTimeout = ms; }

 private:
  Network();
  ~Network() override;

  ChecksumSeeds m_seeds;
  RootTransport m_rootTransport;
  MulticastInterface* m_multicast = nullptr;

  static uint16_t s_kitPort;
  static uint32_t s_connectionTimeout;
};

}  // namespace Kit
