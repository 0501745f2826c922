// The back end's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// The longest text of a notification (the protocol's cap).
inline constexpr size_t kMaxNotifyTextBytes = 1024;

struct Options {
  bool help = false;
  std::string dataDir;      // --data: SQLite in this folder
  std::string databaseUrl;  // --database: PostgreSQL
  uint32_t address = 0x7F000001;  // --address, host order
  // --port: the authentication service's UDP port; the secure-connection
  // service takes the next. The game's "NetServerBasePort".
  uint16_t basePort = 13015;
  std::string logLevel = "info";
  // --access-key-file: the game's access key, whose byte sum seeds the
  // checksum of the service stream; none: the empty key (seed 0).
  std::string accessKeyFile;
  // The operator command, when one is given: "add-account" NAME, or
  // "notify" NAME V1 V2 V3 V4 TEXT.
  std::string command;
  std::string commandArgument;
  uint32_t notifyValues[4] = {};
  std::string notifyText;
};

// Reads argv (without the program's name): false with a message saying what
// is wrong. Exactly one of --data and --database is required unless --help.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
extern const char kUsage[];

// The access key file: one line of at most kMaxAccessKeyBytes, its line end
// ("\n" or "\r\n") not part of the key. seed: the key's byte sum modulo 256,
// the service stream's checksum seed. False, with error saying why, for
// anything else.
inline constexpr size_t kMaxAccessKeyBytes = 256;
bool AccessKeySeed(const std::string& contents, uint8_t* seed, std::string* error);

}  // namespace backend
