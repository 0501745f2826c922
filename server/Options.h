// The back end's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct Options {
  bool help = false;
  std::string dataDir;      // --data: SQLite in this folder
  std::string databaseUrl;  // --database: PostgreSQL
  uint32_t address = 0x7F000001;  // --address, host order
  // --port: the authentication service's UDP port; the secure-connection
  // service takes the next. The game's "NetServerBasePort".
  uint16_t basePort = 13015;
  std::string logLevel = "info";
  // The operator command, when one is given: "add-account" NAME.
  std::string command;
  std::string commandArgument;
};

// Reads argv (without the program's name): false with a message saying what
// is wrong. Exactly one of --data and --database is required unless --help.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
extern const char kUsage[];

}  // namespace backend
