// The DO protocol (protocol ID 1): creating a duplica on a station and
// moving a DO's master role to another station. Its requests travel inside
// DOPROTOCOL messages between the stations of a session, with no protocol
// byte: call ID (u32), method ID (u32), then the arguments:
//
//   1 migration: DO call ID, previous master, DO, new master (u32 each),
//     migration sequence (u8), duplication set (u32 count, count handles)
//   2 creation: DO, master (u32), sequence (u8), datasets (u32 size, bytes)
//   3 creation and migration: DO call ID, DO, master (u32), sequence (u8),
//     datasets (u32 size, bytes), duplication set (u32 count, handles)
//
// Answers never travel as protocol replies: a migration is answered by the
// new master's CALL_OUTCOME, a creation by the duplica itself.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"

namespace Kit {

class CallContext;
class Message;

class _Proto_DOProtocolServer : public ServerProtocol {
 public:
  static constexpr uint32_t kProtocolID = 1;
  enum Method : uint32_t { kMigration = 1, kCreation = 2, kCreationAndMigration = 3 };

  _Proto_DOProtocolServer() : ServerProtocol(kProtocolID) {}

  // Reads the method ID (its low 16 bits select) and the arguments; a
  // request whose arguments do not read calls nothing.
  void Dispatch(Message& request, Message& reply, bool& replyWritten) override;

  virtual void ProcessMigration(uint32_t callId, DOHandle previous, DOHandle object, DOHandle next, uint8_t sequence,
                                const std::vector<uint32_t>& set) = 0;
  virtual void CreateDuplica(DOHandle object, DOHandle master, uint8_t sequence, const Message& datasets) = 0;
  virtual void CreateDuplicaAndMigrate(uint32_t callId, DOHandle object, DOHandle master, uint8_t sequence,
                                       const Message& datasets, const std::vector<uint32_t>& set) = 0;
};

class DOProtocolServer : public _Proto_DOProtocolServer {
 public:
  void ProcessMigration(uint32_t callId, DOHandle previous, DOHandle object, DOHandle next, uint8_t sequence,
                        const std::vector<uint32_t>& set) override;
  void CreateDuplica(DOHandle object, DOHandle master, uint8_t sequence, const Message& datasets) override;
  void CreateDuplicaAndMigrate(uint32_t callId, DOHandle object, DOHandle master, uint8_t sequence,
                               const Message& datasets, const std::vector<uint32_t>& set) override;

  // The common creation step: the duplica made or refreshed with the
  // datasets; false when nothing could be made.
  bool ApplyDuplica(DOHandle object, DOHandle master, uint8_t sequence, const Message& datasets);
  // The station the request being processed came from: the source of its
  // DOPROTOCOL message (the local station for one delivered locally).
  DOHandle GetCallerStation() const;
  void SetCurrentMessage(const Message* message) { current_ = message; }

 private:
  const Message* current_ = nullptr;
};

// The sending side: each call starts and registers a protocol call context
// (its call ID goes first), then writes the method ID and the arguments
// into message, a DOPROTOCOL message; false (nothing more written) when the
// context is already in progress.
class DOProtocolClient {
 public:
  static bool ProcessMigration(CallContext* context, Message& message, uint32_t callId, DOHandle previous,
                               DOHandle object, DOHandle next, uint8_t sequence, const std::vector<uint32_t>& set);
  static bool CreateDuplica(CallContext* context, Message& message, DOHandle object, DOHandle master,
                            uint8_t sequence, const Message& datasets);
  static bool CreateDuplicaAndMigrate(CallContext* context, Message& message, uint32_t callId, DOHandle object,
                                      DOHandle master, uint8_t sequence, const Message& datasets,
                                      const std::vector<uint32_t>& set);
};

}  // namespace Kit
