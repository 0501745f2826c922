// Listeners of end-point events: the messages an end point receives and the
// changes of its connection. Every operation is empty in the base, so a
// listener overrides only what it needs.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class EndPoint;
class PacketIn;

class EndPointEventHandler : public RootObject {
 public:
  virtual ~EndPointEventHandler() = default;
  // A whole message arrived (fragments already joined); the packet stays
  // the end point's.
  virtual void OnMessageReceived(EndPoint* endPoint, PacketIn* packet) {
    (void)endPoint;
    (void)packet;
  }
  // The end point signalled an event (EndPoint::kEvent...).
  virtual void OnEndPointEvent(EndPoint* endPoint, uint32_t code) {
    (void)endPoint;
    (void)code;
  }
  virtual void Reserved() {}
  // Called after each coded event: the end point's state may be read here.
  virtual void OnEndPointEvent(EndPoint* endPoint) { (void)endPoint; }
};

}  // namespace Kit
