// The IOP's TCP/IP stack as the Tarn module calls it, in namespace iop: the
// inet exports (by their export index in the comments) and the inetctl
// event handlers, on POSIX UDP sockets bound to the network device's
// address. Results: >= 0 on success, a kInetErr code below otherwise.
//
// Calls that wait (receive, poll, name resolution) give up the IOP while
// they wait in real time; headless they poll the host and let the
// console's clock pass in 1 ms steps, so a run stays repeatable.
#pragma once
#include <cstdint>

namespace iop {

inline constexpr int kInetErrBadId = -1;         // no socket with that id
inline constexpr int kInetErrNoInterface = -2;   // the interface is not up
inline constexpr int kInetErrHost = -3;          // the host refused the socket call
inline constexpr int kInetErrAborted = -5;       // ended by sceInetAbort
inline constexpr int kInetErrTimedOut = -6;
inline constexpr int kInetErrUnsupported = -7;   // not offered by this stack
inline constexpr int kInetErrBadArgument = -8;
inline constexpr int kInetErrNoName = -9;        // a name that does not resolve
inline constexpr int kInetErrTooMany = -10;      // every socket in use

// The 64-byte connection parameter record of sceInetCreate (word offsets).
inline constexpr int kInetParamBytes = 64;
inline constexpr int kInetParamTypeAt = 0;         // i32: kInetTypeDatagram
inline constexpr int kInetParamLocalAddressAt = 4; // u32: 0 = the interface's address
inline constexpr int kInetParamLocalPortAt = 8;    // u32: 0 = any
inline constexpr int kInetParamRemoteAddressAt = 12;
inline constexpr int kInetParamRemotePortAt = 16;
inline constexpr int32_t kInetTypeDatagram = 2;

struct InetAddress {
  uint32_t address;  // a.b.c.d as (a << 24) | ...
  uint32_t port;
};

// A poll record: events bit 0 = readable.
struct InetPoll {
  int32_t id;
  int16_t events;
  int16_t revents;
};
inline constexpr int16_t kInetPollIn = 1;
inline constexpr int kInetMaxSockets = 64;

int sceInetName2Address(uint32_t* address, const char* name, int timeoutMs);      // 4
int sceInetAddress2String(char* text, int size, uint32_t address);               // 5
int sceInetCreate(const uint8_t* param);                                         // 6: id > 0
int sceInetOpen(int id, int timeoutMs);                                          // 7
int sceInetClose(int id, int timeoutMs);                                         // 8
int sceInetRecv(int id, void* buffer, int size, uint32_t* flags, int timeoutMs);  // 9
int sceInetSend(int id, const void* data, int size, uint32_t* flags, int timeoutMs);  // 10
int sceInetAbort(int id, int flags);                                             // 11
// 12: the datagram's whole length (more than size when it was longer than
// the buffer: then it is dropped, not delivered cut).
int sceInetRecvFrom(int id, void* buffer, int size, InetAddress* peer, uint32_t* flags, int timeoutMs);
int sceInetSendTo(int id, const void* data, int size, const InetAddress* peer, uint32_t* flags, int timeoutMs);  // 13
int sceInetControl(int id, int code, void* data, int size);                      // 14
int sceInetSetOption(int id, int option, const void* value, int size);            // 15
int sceInetPoll(InetPoll* records, int count, int timeoutMs);                    // 16
int sceInetGetInterfaceList(int* ids, int max);                                  // 24
int sceInetInterfaceControl(int interfaceId, int code, void* data, int size);    // 25

// inetctl exports 8 and 9.
using InetCtlHandler = void (*)(int code, int argument);
int sceInetCtlRegisterEventHandler(InetCtlHandler handler);
int sceInetCtlUnRegisterEventHandler(InetCtlHandler handler);

}  // namespace iop

namespace console::net {
// Closes every socket (a machine reset, or between tests).
void CloseAllSockets();
}  // namespace console::net
