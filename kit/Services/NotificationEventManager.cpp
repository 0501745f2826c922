#include "kit/Services/NotificationEventManager.h"

#include <algorithm>

#include "kit/Core/Log.h"
#include "kit/Core/Result.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

struct Hold {
  explicit Hold(CriticalSection& lock) : lock(lock) { lock.Enter(); }
  ~Hold() { lock.Leave(); }
  CriticalSection& lock;
};

}  // namespace

NotificationEventManager::NotificationEventManager(NotificationEventManager* delegate)
    : ServerProtocol(Notification::kProtocolId, "NotificationEventManager"), delegate_(delegate) {}

NotificationEventManager::~NotificationEventManager() {
  Hold hold(lock_);
  listeners_.clear();
}

NotificationEventManager* NotificationEventManager::Create(NotificationEventManager* delegate) {
  return new NotificationEventManager(delegate);
}

Protocol* NotificationEventManager::Clone() const {
  // The clone hands every event to the manager that holds the listeners.
  return Create(delegate_ != nullptr ? delegate_ : const_cast<NotificationEventManager*>(this));
}

bool NotificationEventManager::AddListener(NotificationEventListener* listener) {
  if (listener == nullptr) return false;
  Hold hold(lock_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return false;
  listeners_.push_back(listener);
  return true;
}

bool NotificationEventManager::RemoveListener(NotificationEventListener* listener) {
  Hold hold(lock_);
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

size_t NotificationEventManager::GetListenerCount() {
  Hold hold(lock_);
  return listeners_.size();
}

void NotificationEventManager::ProcessNotificationEvent(const NotificationEvent& event) {
  if (delegate_ != nullptr) {
    delegate_->ProcessNotificationEvent(event);
    return;
  }
  // The lock is held while the listeners run, so that a removal on another
  // thread waits for the event in hand; a listener that adds or removes
  // listeners from its call (the lock is recursive) is seen at once.
  Hold hold(lock_);
  const std::vector<NotificationEventListener*> snapshot = listeners_;
  for (NotificationEventListener* listener : snapshot) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    listener->ProcessNotificationEvent(event);
  }
}

void NotificationEventManager::Dispatch(Message& request, Message& reply, bool& replyWritten) {
  replyWritten = true;
  uint32_t method = 0;
  if (!Protocol::ExtractMethodID(request, method) || method != Notification::kProcessNotificationEvent) {
    SetReturnValue(Result(kErrUnknownMethod));
    return;
  }
  NotificationEvent event;
  if (!event.ExtractFromMessage(request)) {
    EventLog::Log(EventLog::kNotice, "NotificationEventManager: an event that does not read whole is refused");
    SetReturnValue(Result(kMalformedRequest));
    return;
  }
  ProcessNotificationEvent(event);
  Protocol::AddMethodID(reply, method | kReplyMethodBit);
}

}  // namespace Kit
