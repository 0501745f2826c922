// The station's notification manager as the back end calls it: the input
// is a call's bytes after its call ID (method ID, then the event). A call
// either reaches the listener with one event whose text was read within
// the input and is answered, or is refused and reaches nobody.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/Buffer.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/NotificationEventManager.h"

namespace {

struct Listener : Kit::NotificationEventListener {
  size_t events = 0;
  size_t textLength = 0;
  void ProcessNotificationEvent(const Kit::NotificationEvent& e) override {
    ++events;
    textLength = std::strlen(e.text.CStr());
  }
};

}  // namespace

VX_FUZZ_TARGET(notification_event) {
  fuzz::QuietKit quiet;
  Kit::ProtocolRequestBroker broker;
  Listener listener;
  {
    Kit::NotificationEventManager manager;
    if (!broker.RegisterProtocol(&manager, Kit::Notification::kProtocolId)) __builtin_trap();
    manager.AddListener(&listener);
    Kit::Message in;
    if (size > 0) in.AddUInt8Array(data, static_cast<uint32_t>(size));
    Kit::Message request(new Kit::Buffer(*in.GetBuffer()));
    Kit::CallProtocolMethodOperation operation;
    operation.BeginCall();
    broker.GetOperationStack().Push(&operation);
    Kit::Message reply;
    bool written = false;
    broker.DispatchToProtocol(&manager, request, reply, written, nullptr);
    broker.GetOperationStack().Pop(&operation);
    if (!written) __builtin_trap();
    if (operation.GetOutcome().IsSuccess() != (listener.events == 1)) __builtin_trap();
    // The method ID, four u32 and a text's two length bytes lie around the
    // text, and its NUL unless it came as the lone length 0.
    const size_t around = listener.textLength > 0 ? 23 : 22;
    if (listener.events == 1 && listener.textLength + around > size) __builtin_trap();
    broker.UnregisterProtocol(&manager);
  }
  if (broker.GetProtocolCount() != 0) __builtin_trap();
}
