// The connection to the memory units: checks one port's card at a time with
// a queued card-information call and turns its result into the port's card
// object, calling the inserted and removed callbacks.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/File.h"
#include "platform/McOperation.h"
#include "platform/MemoryCardDevice.h"

class PS2MUConnection : public FileObject {
 public:
  using CardCallback = void (*)(int32_t port);

  PS2MUConnection() = default;
  PS2MUConnection(const PS2MUConnection&) = delete;
  PS2MUConnection& operator=(const PS2MUConnection&) = delete;

  // Whether the queue holds any operation.
  virtual bool IsBusy();
  // Queues the card information call of the port; false while a check is
  // in flight.
  virtual bool CheckCard(int32_t port);
  // Steps the queue; whether the check in flight has finished.
  virtual bool IsCheckDone();
  // Applies the finished check to the port's card object; whether the card
  // changed in a way the callbacks report.
  virtual bool UpdateCard(int32_t port, vrk::RefPtr<MemoryCardDevice>& card, CardCallback inserted,
                          CardCallback removed);
  // Steps the queue until it is empty and drops the check.
  virtual ~PS2MUConnection();

 private:
  McOperationRef check_;
  int32_t type_ = 0;
  int32_t freeKilobytes_ = 0;
  int32_t format_ = 0;
};

// The card type of a console memory card.
inline constexpr int32_t kMemoryCardType = 2;

// The connection, between StartMemoryCards and StopMemoryCards.
PS2MUConnection* GetPS2MUConnection();

// Loads the modules and makes the connection; false when the library cannot
// be started.
bool StartMemoryCards(int32_t portCount);
// Deletes the connection and unloads the modules.
void StopMemoryCards();
