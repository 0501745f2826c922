// The network module loaded on the virtual IOP with the interface up on
// this process's loopback address and the EE's link ready, for the targets
// that drive the module.
#pragma once

namespace fuzz {

// The disc folder with the built module (made once a process) set as the
// console's disc.
void TarnFolders();
// The module loaded and the link ready (again after a machine reset).
bool TarnUp();

}  // namespace fuzz
