// Fixed places in EE main memory for the targets that hand the console
// addresses (DMA chains, file-server commands). The seeds name addresses in
// them, so they must not move: they lie in the first megabyte, which the
// console never hands out.
#pragma once
#include <cstdint>

#include "console/core/Memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_FUZZ_EE_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_FUZZ_EE_POISONED 1
#endif
#endif
#ifdef VX_FUZZ_EE_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace fuzz {

// Where a DMA target places its input: chains and their data.
inline constexpr uint32_t kDmaWindow = console::kEeBase + (512u << 10);
inline constexpr uint32_t kDmaWindowSize = 64u << 10;

// Where the file-server target lets the server write: status records and
// the data it reads. An EE address in a command is moved into it (the low
// four bits kept), so that the server never writes over the engine's
// memory; addresses outside EE memory stay as they are.
inline constexpr uint32_t kServerWindow = console::kEeBase + (128u << 10);
inline constexpr uint32_t kServerWindowSize = 256u << 10;
inline constexpr uint32_t kServerWindowSpan = 192u << 10;  // room for a read past the last start

inline uint32_t IntoServerWindow(uint32_t address) {
  if (!console::InEeMain(address)) return address;
  return kServerWindow + ((address & 0x0FFFFFFFu) - console::kEeBase) % kServerWindowSpan;
}

// The console's devices read EE memory as the hardware does, anywhere in
// it. In the one fuzz executable the engine's heap exists from start-up
// (the kit's static strings take from it), and the sanitizer build poisons
// what that heap has not handed out; a DMA tag naming an address there is
// no fault of the console. The heap marks main memory in all its views (a
// tag may name the uncached mirrors), so all of them are opened, once: the
// devices the DMA targets drive take nothing from that heap. The DMA
// targets only read outside their window.
inline void ExposeEeMemory() {
#ifdef VX_FUZZ_EE_POISONED
  static const bool opened = [] {
    for (int i = 0; i < console::kNumEeMainViews; ++i) {
      ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(uintptr_t{console::kEeViews[i].base}),
                                  console::kEeViews[i].size);
    }
    return true;
  }();
  (void)opened;
#endif
}

}  // namespace fuzz
