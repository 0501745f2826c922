// What a machine reset puts back in the SIF: no server bound, no call in
// flight, the EE's RPC layer not initialised, no module loaded (their shared
// objects stay mapped: a module loaded again starts afresh on the same code),
// no DMA observer. Call off console threads, after the IOP's threads are gone.
#pragma once

namespace console::sif {

void PowerOn();

}  // namespace console::sif
