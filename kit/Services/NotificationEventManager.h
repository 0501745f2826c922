// The station's end of the notification protocol (ID 14): the back end
// calls method 1 with one event, which the manager hands to its listeners,
// or to its delegate when it has one. The events' numbers and text mean
// nothing to the kit; it only passes them on.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/NotificationProtocol.h"

namespace Kit {

class Message;

class NotificationEventListener {
 public:
  virtual ~NotificationEventListener() = default;
  // Runs on the thread that dispatches the call (a scheduler job).
  virtual void ProcessNotificationEvent(const NotificationEvent& event) = 0;
};

class NotificationEventManager : public ServerProtocol {
 public:
  // A request whose event does not read whole, like an unknown method.
  static constexpr uint32_t kMalformedRequest = 0x80010002u;

  // Events go to delegate instead of the listeners when it is given.
  explicit NotificationEventManager(NotificationEventManager* delegate = nullptr);
  // The listeners are let go, not deleted.
  ~NotificationEventManager() override;
  static NotificationEventManager* Create(NotificationEventManager* delegate);

  const char* GetType() const override { return "NotificationEventManager"; }
  // A broker below the one this manager is registered on serves the
  // protocol with a manager that delegates to this one.
  Protocol* Clone() const override;

  // A listener is in the set once; false when it was there already. Once
  // RemoveListener has returned, the listener is not called again.
  bool AddListener(NotificationEventListener* listener);
  bool RemoveListener(NotificationEventListener* listener);
  size_t GetListenerCount();
  NotificationEventManager* GetDelegate() const { return delegate_; }

  // The delegate's, else every listener's in the order they were added.
  virtual void ProcessNotificationEvent(const NotificationEvent& event);

  // Method 1 with an event: handed on, answered with no values. Any other
  // method, or an event that does not read, is refused (0x80010002) and
  // reaches nobody.
  void Dispatch(Message& request, Message& reply, bool& replyWritten) override;

 private:
  NotificationEventManager* delegate_;
  CriticalSection lock_;
  std::vector<NotificationEventListener*> listeners_;
};

}  // namespace Kit
