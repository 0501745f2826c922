// The engine's glue for running the kit (the memory glue is
// kit/Core/NetKitGlue.h): starting and stopping it through the product
// facade, the RUDP settings, the per-frame service and its servicing time,
// and the trace of the kit's last error. Everything here runs on the game's
// main thread.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Kit {
class FacadeComponents;
class ProductFacade;
}  // namespace Kit

namespace NetKitGlue {

// The bundle flush job's period, ms.
inline constexpr uint32_t kFlushPeriodMs = 50;
// The RUDP options ConfigureTransport sets.
inline constexpr uint32_t kOptionFaultTimeout = 259;
inline constexpr uint32_t kOptionResendLimit = 257;
inline constexpr uint32_t kTransportSets = 3;
// TraceLastError's buffer.
inline constexpr size_t kTraceBytes = 256;

// Creates the product facade. When it did not start, traces the kit's last
// error and answers false. Otherwise enables bundling, starts the flush job
// and copies the settings of RUDP stream type 3 to stream type 1. A kit
// that is already started is refused (0xE000000E).
bool StartKit(Kit::FacadeComponents* components = nullptr);
// Stops the flush job and deletes the facade (its teardown runs to the
// end). Nothing when the kit is not started.
void StopKit();
Kit::ProductFacade* GetFacade();

// Sets RUDP options 259 and 257 of the "rudp" transport from set 0, 1 or 2:
// {10000, 20}, {60000, 20}, {600000, 100}. A set outside 0-2 is refused
// with 0xE0000012; without a started kit or an "rudp" transport the answer
// is false (0xE0000006).
bool ConfigureTransport(uint32_t set);

// One service pass: nothing without a facade; with flag non-zero the
// station layer's pass first, then every job that is due, once. The time
// spent is added to the servicing time.
void Service(uint32_t flag);
// Microseconds spent in Service, modulo 2^32.
uint32_t GetServicingTime();
void ResetServicingTime();

// The kit's last error as one line, cut to fit kTraceBytes.
void FormatLastError(char (&out)[kTraceBytes]);
// Writes that line to the kit's trace log.
void TraceLastError();

}  // namespace NetKitGlue
