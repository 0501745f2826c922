// The Tarn module's state on the IOP: the RPC server 0x80001201, the send
// queue the EE fills, the EE's receive queue it fills, the socket table its
// receive thread polls and the ring of interface notifications. One
// instance, in IOP memory, made at start and freed at stop.
#pragma once
#include <cstdint>

#include "console/iop/Kernel.h"
#include "console/sif/SifCmd.h"
#include "console/sif/SifIop.h"
#include "iop/Tarn/TarnCommon.h"

namespace tarn {

struct SocketSlot {
  int32_t id;       // 0 = free
  int32_t polling;  // 1: the receive thread polls it
};

struct Notification {
  int32_t code, argument;
};

struct Counters {
  uint32_t droppedFull;      // datagrams dropped: the EE's receive queue was full
  uint32_t droppedOversize;  // datagrams longer than 1024 bytes
  uint32_t badEntries;       // send-queue entries refused
};

class TarnIop {
 public:
  static int Start(int argc, char** argv);  // 2 resident, 1 failed
  static int Stop();                        // 1 stopped, 2 a thread would not end

  static int CreateThread(void (*entry)(void*), int stackSize, int priority);
  static int StartThreads();
  static void RpcThread(void*);
  static void SendThread(void*);
  static void RecvThread(void*);
  static void* ServeRpc(int command, void* buffer, int size);
  static void OnCommand(void* packet, void* data);
  static void OnInterfaceEvent(int code, int argument);
  static int WaitNotification(int* code, int* argument);

 private:
  static int Serve(int command, uint8_t* buffer, int size);
  static int Init(uint8_t* buffer, int size);
  static int Close(uint8_t* buffer);
  static int SetOption(uint8_t* buffer);
  static int Poll(uint8_t* buffer, int size);
  static int WaitClass(uint8_t* buffer, int wanted);
  static int Classify(int code, int argument);
  static void PostToEe(uint32_t subType, void* src, uint32_t dest, int size);
  // After a failed start: ends the threads that did start, frees the state.
  static void Abandon();
  static void FreeState();
};

// The EE's command index: installs the module's handler table (64
// entries, the entries below the index copied from the previous table)
// with the handler at the index. False (after the assertion's report)
// when the index is 64 or more.
bool InstallCommandHandler(int index, iop::SifCmdHandlerData* table, sceSifCmdHandler handler, void* data);

}  // namespace tarn
