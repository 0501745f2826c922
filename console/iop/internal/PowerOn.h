// What a machine reset puts back on the IOP side beside the kernel objects
// (which the execution core resets): all of system memory free and no file
// open. Call off console threads, with no console job running.
#pragma once

namespace iop {

void PowerOnSysMemory();
void PowerOnFiles();

}  // namespace iop
