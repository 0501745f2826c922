// The EE side of the SIF, the link between the EE and the IOP, under the
// console's names at global scope: remote procedure calls to IOP servers,
// SIF DMA into IOP memory, the IOP heap, IOP reboot and the IOP module loader.
//
// Results: 0 (or an id >= 0) on success, a negative code on failure. Calls
// that wait let the IOP run meanwhile (console::RunIopUntilIdle), so a waiting
// call returns once the IOP has answered.
#pragma once
#include <cstdint>

#include "console/sif/SifDma.h"

namespace iop {
struct sceSifServeData;
}

// Error codes.
inline constexpr int kSifErrNotInitialised = -1;   // sceSifInitRpc not called, or the link shut down
inline constexpr int kSifErrNoServer = -2;         // bind: no server with that id; call: client not bound
inline constexpr int kSifErrBusy = -3;             // call: the client's previous call has not completed
inline constexpr int kSifErrBadAddress = -4;       // a buffer outside EE memory
inline constexpr int kSifErrBadArgument = -5;      // a negative size, ...
inline constexpr int kSifErrNoModule = -200;       // module file missing or not a module
inline constexpr int kSifErrNotResident = -201;    // the module's entry did not stay resident
inline constexpr int kSifErrModuleNotFound = -202; // no loaded module with that id or name
inline constexpr int kSifErrNotRemovable = -210;   // the module may not be stopped
inline constexpr int kSifErrNotStopped = -211;     // unload of a module that still runs

// sceSifCallRpc modes.
inline constexpr unsigned int SIF_RPC_M_NOWAIT = 0x01;  // return at once; poll sceSifCheckStatRpc
inline constexpr unsigned int SIF_RPC_M_NOWBDC = 0x02;  // accepted; no cache to write back here

// Called on the EE when a call completes (see sceSifCheckStatRpc).
using sceSifEndFunc = void (*)(void* param);

// A client's binding to one IOP server: a program's static or heap object
// (it never crosses the SIF itself). All fields are the SIF library's; the
// programs read only `server`, which is non-null once the client is bound.
struct sceSifClientData {
  iop::sceSifServeData* server;  // the bound server, null until bound
  unsigned int command;          // the server id bound
  // The call in flight (internal to the SIF library).
  uint64_t pending;              // the call's serial, 0 when none
  sceSifEndFunc endFunction;
  void* endParam;
};

// Initialises the EE side of the RPC layer (again after a reboot or exec
// shut-down). Mode is ignored.
int sceSifInitRpc(unsigned int mode);

// Binds a client to server `request`. 0 when bound (`server` set). A server
// that is not registered yet is waited for (the IOP runs meanwhile) for up
// to five seconds of the console's clock; then the client stays unbound and
// the result is kSifErrNoServer.
int sceSifBindRpc(sceSifClientData* client, unsigned int request, unsigned int mode);

// Calls procedure fno of the bound server. The send buffer (ssize bytes) is
// copied at the call; the server's answer is copied into receive (rsize
// bytes, as many as the caller asked for) before the call counts as done.
// Waits unless mode has SIF_RPC_M_NOWAIT. Both buffers must lie in EE memory
// (null with size 0 is allowed). 0 when accepted.
int sceSifCallRpc(sceSifClientData* client, int fno, unsigned int mode, void* send, int ssize, void* receive,
                  int rsize, sceSifEndFunc endFunction, void* endParam);

// Non-zero while the client's last call is in progress, 0 once it is done.
// The call's end function (if any) runs on the EE, once, when the completion
// is first seen here or by a waiting call.
int sceSifCheckStatRpc(sceSifClientData* client);

// SIF DMA (the record is in console/sif/SifDma.h): copies each transfer between EE main memory and IOP memory. On the
// EE the source is an EE address and the destination an IOP address. Every
// range is checked; a refused transfer list gives 0 (nothing is copied).
// Otherwise the transfers are done (in order, each one's first word written
// last) and the result is a transfer id > 0.
unsigned int sceSifSetDma(sceSifDmaData* transfers, int count);
// Negative once the transfer has finished, >= 0 while it is in progress.
int sceSifDmaStat(unsigned int id);

// Reboots the IOP with the image file at `imagePath` (a console path, e.g.
// "cdrom0:\MODULES\IOPRP300.IMG;1"). 1 when the request is accepted. A
// missing image ends the program with a message (exit status 1).
int sceSifRebootIop(const char* imagePath);
// Non-zero once the IOP has come up after the last reboot.
int sceSifSyncIop();

// The IOP heap seen from the EE: IOP system memory.
int sceSifInitIopHeap();
void* sceSifAllocIopHeap(unsigned int size);  // IOP address, null when it does not fit
int sceSifFreeIopHeap(void* iopAddress);
unsigned int sceSifQueryMaxFreeMemSize();

// The module loader. Paths are console paths ("cdrom0:\MODULES\DISCIO.IRX;1",
// "host0:/proj/engine/bin/discio.IRX"). The argument block holds argLength
// bytes of NUL-terminated strings, given to the module's entry after its path.
void sceSifLoadFileReset();
// The module's id (> 0) when it loaded and stays resident; negative when the
// file is missing, is not a module, or its entry refused to stay. Loading a
// file that is loaded already gives the resident module's id (one file is
// one instance); the console's own modules likewise load once.
int sceSifLoadModule(const char* path, int argLength, const char* args);
// The id of the loaded module with that module name, or kSifErrModuleNotFound.
int sceSifSearchModuleByName(const char* name);
// Asks a removable module to stop; *result gets the entry's answer. The id,
// or a negative code.
int sceSifStopModule(int moduleId, int argLength, const char* args, int* result);
// Removes a stopped module; its id or a negative code.
int sceSifUnloadModule(int moduleId);

// Shuts the SIF command layer down (before an exec): calls fail until
// sceSifInitRpc.
void sceSifExitCmd();
