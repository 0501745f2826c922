// The EE's end of the network module's link: RPC calls to server
// 0x80001201, the 64-entry receive queue the module fills (announced by
// command 1001) and the module's send queue this side fills, each entry
// announced and released by SIF commands. Every reply and every queue entry
// is checked before use; a bad one is dropped with a report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/sif/Sif.h"
#include "iop/Tarn/TarnCommon.h"

namespace Kit {

class TarnLink {
 public:
  // The EE's SIF command index the link uses.
  static constexpr int kCommandIndex = 16;
  // Datagrams waiting on the EE are read in arrival order.
  struct Datagram {
    int socket = 0;
    uint32_t address = 0;
    uint32_t port = 0;
    std::vector<uint8_t> data;
  };
  struct Counters {
    uint32_t received = 0;  // entries taken from the receive queue
    uint32_t refused = 0;   // entries dropped: bad length, unknown socket, too many held
    uint32_t sent = 0;
  };

  // Reads one receive-queue entry (kEntryBytes at slot) as the module
  // wrote it: true with the datagram when its length is 0 to 1024 and its
  // socket is one of `sockets`; false with what is wrong.
  static bool ReadEntry(const uint8_t* slot, const std::vector<int>& sockets, Datagram* out, std::string* why);

  // The one link of the program, made on first use.
  static TarnLink& Instance();

  // Binds the server, installs the command handler and announces the
  // receive queue (command 1001). 0, or a negative code.
  int Init();
  bool IsReady() const { return sendQueue_ != 0; }
  // Forgets the binding and the queues (after the module was unloaded).
  void Shutdown();
  // Forgets them without a kernel call: the machine was reset, and its
  // semaphores and the module are gone.
  void Forget();

  // One RPC: request words in, `replyBytes` of reply out (at most the RPC
  // buffer). Word 0 of the reply, or a negative SIF code.
  int Call(int command, const std::vector<uint8_t>& request, int replyBytes, std::vector<uint8_t>* reply = nullptr);

  // A datagram socket bound to the interface's address and `port`: its id
  // (> 0) or a negative code (a reply of 0 reads as -540).
  int CreateSocket(uint16_t port);
  // The socket a create reply (its word 0, as the module wrote it) names:
  // the id, the module's negative code, or -540 for 0.
  static int CreateReply(const uint8_t* reply);
  int CloseSocket(int socket);
  // Registers the socket with the module's receive thread and enables it.
  int StartPolling(int socket);
  // Queues a datagram (at most 1024 bytes) for the module's send thread.
  int SendTo(int socket, const uint8_t* data, int length, uint32_t address, uint16_t port);
  // The next datagram for `socket`, waiting at most `timeoutMs` (0: only
  // what is there): 1 with *out, 0 when none came, negative when aborted.
  int Receive(int socket, Datagram* out, int timeoutMs);
  // The same for the next datagram of any of the link's sockets.
  int ReceiveAny(Datagram* out, int timeoutMs);
  // The interface ids (at most max): their number, or a negative code (a
  // reply that claims more ids than were asked for is refused).
  int InterfaceList(int max, std::vector<int>* ids);
  // Waits until the module has sent every queued datagram (at most
  // timeoutMs): true when it has.
  bool WaitSent(int timeoutMs);
  // Ends every Receive that waits (with -5).
  void AbortAll();
  Counters GetCounters() const { return counters_; }

  // How many receive slots hold datagrams not yet read.
  int PendingEntries() const;

 private:
  static constexpr int kAnySocket = 0;
  // Receive's body; socket kAnySocket takes any socket's datagram.
  int Next(int socket, Datagram* out, int timeoutMs);
  static void OnCommand(void* packet, void* data);
  // Frees the slot at the read index and tells the module.
  void FreeSlot();
  void Post(uint32_t subType);
  bool KnownSocket(int socket) const;
  // Moves the first datagram held for `socket` into *out.
  bool TakeHeld(int socket, Datagram* out);
  // Keeps a datagram read from the ring for another socket's reader.
  void Hold(Datagram&& d);

  sceSifClientData* client_ = nullptr;
  uint8_t* rpc_ = nullptr;          // request and reply buffer, EE memory
  uint8_t* receiveQueue_ = nullptr; // 64 x 1056 bytes, EE memory
  uint8_t* entry_ = nullptr;        // one entry being written for the send queue
  uint8_t* packet_ = nullptr;       // outgoing SIF command packet
  uint32_t sendQueue_ = 0;          // the module's send queue (IOP address)
  int filledSema_ = -1;             // receive slots filled by the module
  int freeSendSema_ = -1;           // send slots free
  int readIndex_ = 0;
  int sendIndex_ = 0;
  volatile bool aborting_ = false;
  std::vector<int> sockets_;
  // Datagrams taken off the ring for sockets other than the one being
  // read, in arrival order: an unread socket never blocks the ring for the
  // others. At most kQueueEntries per socket; more are dropped and counted.
  std::vector<Datagram> held_;
  Counters counters_;
};

}  // namespace Kit
