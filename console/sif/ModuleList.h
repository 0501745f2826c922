// The IOP's list of its resident modules, in load order, as the console's
// module manager keeps it: each module's id, name and the console path it
// was loaded from. For tools and tests that check what a start-up loaded.
#pragma once
#include <string>
#include <vector>

namespace console::sif {

struct ResidentModule {
  int id;
  std::string name;
  std::string path;
};

// Every module loaded and not stopped, oldest first.
std::vector<ResidentModule> ResidentModules();

}  // namespace console::sif
