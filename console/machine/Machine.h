// The machine: the console's whole state (both kernels with their threads,
// semaphores and numbering, the timeline of timed events, the SIF with its
// servers and loaded modules, the DMA controller with VIF1, VU1, the GS, the
// CD/DVD library, the controller ports) and one reset that puts it all back to power-on. Each device
// keeps its state in one record of its own and says how it powers on; the
// machine knows them all and the order they go in.
//
// A reset does not boot again: the execution core and the EE main thread stay,
// and IOP modules stay mapped (a module loaded after a reset starts afresh).
#pragma once

namespace console {

class Machine {
 public:
  static Machine& Get();

  // Puts the console back to power-on, headless only, called off console
  // threads while no console code runs (between the test runner's jobs):
  // - no console thread is left but the one that holds the EE while the
  //   console stands still (the runner's EE main thread), which becomes EE
  //   thread 1 with interrupts enabled, and the file service's, started anew
  //   (below); no semaphore; ids count from 1 again;
  // - no timed event, no alarm, no interrupt handler or raised line;
  // - no SIF server bound, no call in flight, the EE's RPC layer closed, no
  //   module loaded, IOP system memory all free, no file open; the console's
  //   own file service started again (its IOP thread is thread 1 and
  //   registers its server when the IOP first runs);
  // - DMA channels idle, VIF1 and VU1 reset with their memories cleared;
  // - GS registers, CLUT and local memory cleared;
  // - both pad libraries ended, no pad socket (the pad source the host
  //   installed and a pad script stay);
  // - the SPU2's registers and sound memory cleared (output that follows the
  //   clock goes on).
  // The clock keeps running forward (it never goes back, and VBlanks keep
  // their numbering by it). Settings (folders, flags) stay as set. EE main
  // memory stays as its owners left it: the EE main thread's stack is there.
  void Reset();

 private:
  Machine() = default;
};

}  // namespace console
