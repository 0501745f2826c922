// A test hook of the console layer: sees every SIF DMA transfer that lands in
// EE memory (those the IOP queues with sceSifSetDma). Headless, an IOP module
// may write several records into EE memory within one IOP turn, so a program
// on the EE sees only the last; a test that must check each one installs an
// observer here. Programs never use it. None is installed by default.
#pragma once
#include <cstdint>

namespace console::sif {

// Called on the IOP thread that queued the transfer, once per transfer, right
// after it has landed: eeDest is the EE address written (as the IOP gave it,
// through any view of EE memory), data the bytes now there, size their count.
// Transfers of one sceSifSetDma call are reported in their order; empty ones
// are not reported. The observer
// runs inside the transfer call: it must not queue SIF DMA itself, and it
// should not allocate EE memory. ctx is passed back as it was given.
struct DmaObserver {
  void (*fn)(void* ctx, uint32_t eeDest, const void* data, uint32_t size) = nullptr;
  void* ctx = nullptr;
};

// Installs the observer (one without fn removes it). Safe against transfers
// running on other threads: a transfer call in progress keeps the observer
// it started with (its ctx must outlive such calls).
void SetDmaObserver(const DmaObserver& observer);

}  // namespace console::sif
