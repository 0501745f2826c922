// The back end's command line: the input is its arguments, split at NUL
// bytes. A parse either fails with a message or gives options that hold
// together: one place for the state, a usable port, a known command.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "server/Options.h"

VX_FUZZ_TARGET(backend_options) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (args.size() == 1 && args[0].empty()) args.clear();
  backend::Options options;
  std::string error;
  if (!backend::ParseOptions(args, &options, &error)) {
    if (error.empty()) __builtin_trap();
    return;
  }
  if (options.help) return;
  if (options.dataDir.empty() == options.databaseUrl.empty()) __builtin_trap();
  if (options.basePort == 0 || options.basePort == 0xFFFF) __builtin_trap();
  if (!options.command.empty() && options.command != "add-account" && options.command != "notify") __builtin_trap();
  if (options.notifyText.size() > backend::kMaxNotifyTextBytes) __builtin_trap();
}
