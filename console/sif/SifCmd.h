// SIF commands: small packets that one side posts to the other, with an
// optional block of data copied ahead of them by SIF DMA. A packet starts
// with a 12-byte header (word 0: packet size in the low 8 bits, data size
// in the upper 24; word 1: the data's destination; word 2: the command
// index) and is at most kSifCmdMaxPacket bytes; what follows is the
// sender's. The receiving side runs the handler installed at the packet's
// index as an interrupt handler: on the EE at the SIF's DMA interrupt, on
// the IOP at its SIF interrupt. Packets arrive in the order they were sent.
//
// The EE's handlers sit in the SIF library's own table (kSifCmdEeSlots
// indexes); the IOP's in a table the module gives (sceSifSetCmdBuffer).
#pragma once
#include <cstdint>

inline constexpr int kSifCmdHeaderBytes = 12;
inline constexpr int kSifCmdMaxPacket = 112;
inline constexpr int kSifCmdEeSlots = 64;

using sceSifCmdHandler = void (*)(void* packet, void* data);

// EE side. sceSifInitCmd installs the SIF's interrupt handler (harmless to
// repeat); handlers are added at an index below kSifCmdEeSlots.
int sceSifInitCmd();
int sceSifAddCmdHandler(int index, sceSifCmdHandler handler, void* data);
int sceSifRemoveCmdHandler(int index);
// Copies `size` bytes from EE memory src to IOP memory dest (when size > 0),
// then posts the packet (psize bytes, its header filled in here) to the IOP.
// A transfer id > 0, or 0 when refused (bad sizes or ranges: nothing sent).
unsigned int sceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size);

namespace iop {

// One entry of the IOP's handler table.
struct SifCmdHandlerData {
  sceSifCmdHandler handler;
  void* data;
};

void sceSifInitCmd();
// Makes `table` (count entries, in IOP memory) the handler table; gives
// the previous one (null at first).
SifCmdHandlerData* sceSifSetCmdBuffer(SifCmdHandlerData* table, int count);
// Sets entry `index` of the current table; ignored outside it.
void sceSifAddCmdHandler(int index, sceSifCmdHandler handler, void* data);
// As the EE's, the other way: IOP memory src to EE memory dest.
unsigned int sceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size);
unsigned int isceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size);

}  // namespace iop

namespace console::sif {
// Runs the IOP's pending SIF command packets (its interrupt line's dispatch).
void DispatchIopLine(int line);
// The IOP's SIF command interrupt line.
inline constexpr int kIopSifCmdLine = 0;
// Power-on: no packets queued, no handlers, no IOP table.
void ResetCmd();
}  // namespace console::sif
