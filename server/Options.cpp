#include "server/Options.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace backend {

const char kUsage[] =
    "usage: backend (--data DIR | --database URL) [options] [COMMAND]\n"
    "\n"
    "The game's online back end: authentication and secure connections for the\n"
    "kit's stations, with its state in SQLite or PostgreSQL.\n"
    "\n"
    "  --data DIR         keep the state in DIR/backend.sqlite3 (DIR is made\n"
    "                     private to this user)\n"
    "  --database URL     keep the state in PostgreSQL (postgresql://...);\n"
    "                     several back ends may share one database\n"
    "  --address A.B.C.D  the IPv4 address to listen on (127.0.0.1; 0.0.0.0: all)\n"
    "  --port N           the authentication service's UDP port (13015); the\n"
    "                     secure-connection service listens on N+1\n"
    "  --log-level L      debug, info, notice, warning or error (info)\n"
    "  --access-key-file F  the game's access key, read from F (one line; its\n"
    "                     line end is not part of it): stations must seal their\n"
    "                     datagrams with the same key (none: the empty key)\n"
    "  --help             this text\n"
    "\n"
    "  add-account NAME   add a principal; its password is read from standard\n"
    "                     input (one line), and only its derived key is stored\n"
    "  notify NAME V1 V2 V3 V4 TEXT\n"
    "                     queue a notification for principal NAME: four numbers\n"
    "                     (0 to 4294967295) and a text of up to 1024 bytes; the\n"
    "                     back end holding NAME's secure connection delivers it\n"
    "                     (now, or when NAME next connects)\n"
    "\n"
    "Without a command the back end serves until SIGTERM or SIGINT. Logs go to\n"
    "standard error.\n";

namespace {

bool Number(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *out = std::strtoul(text.c_str(), nullptr, 10);
  return *out <= max;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
  *out = Options{};
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out->help = true;
    } else if (a == "--data") {
      if (!value(&out->dataDir)) return false;
      if (out->dataDir.empty()) {
        *error = "--data needs a folder";
        return false;
      }
    } else if (a == "--database") {
      if (!value(&out->databaseUrl)) return false;
      if (out->databaseUrl.rfind("postgresql://", 0) != 0 && out->databaseUrl.rfind("postgres://", 0) != 0) {
        *error = "--database takes a PostgreSQL URL (postgresql://...)";
        return false;
      }
    } else if (a == "--address") {
      if (!value(&v)) return false;
      in_addr parsed{};
      if (inet_pton(AF_INET, v.c_str(), &parsed) != 1) {
        *error = "--address takes an IPv4 address (A.B.C.D), not '" + v + "'";
        return false;
      }
      out->address = ntohl(parsed.s_addr);
    } else if (a == "--port") {
      if (!value(&v)) return false;
      unsigned long port = 0;
      if (!Number(v, 65534, &port) || port == 0) {
        *error = "--port takes a UDP port from 1 to 65534 (the next one is used too), not '" + v + "'";
        return false;
      }
      out->basePort = static_cast<uint16_t>(port);
    } else if (a == "--access-key-file") {
      if (!value(&out->accessKeyFile)) return false;
      if (out->accessKeyFile.empty()) {
        *error = "--access-key-file needs a file";
        return false;
      }
    } else if (a == "--log-level") {
      if (!value(&out->logLevel)) return false;
      if (out->logLevel != "debug" && out->logLevel != "info" && out->logLevel != "notice" &&
          out->logLevel != "warning" && out->logLevel != "error") {
        *error = "--log-level takes debug, info, notice, warning or error";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option '" + a + "' (see --help)";
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (out->help) return true;
  if (!positional.empty()) {
    if (positional[0] == "add-account") {
      if (positional.size() != 2) {
        *error = "add-account takes one NAME";
        return false;
      }
    } else if (positional[0] == "notify") {
      if (positional.size() != 7) {
        *error = "notify takes NAME V1 V2 V3 V4 TEXT";
        return false;
      }
      for (int i = 0; i < 4; ++i) {
        unsigned long v = 0;
        if (!Number(positional[2 + i], 0xFFFFFFFFul, &v)) {
          *error = "notify: V" + std::to_string(i + 1) + " takes a number from 0 to 4294967295, not '" +
                   positional[2 + i].substr(0, 20) + "'";
          return false;
        }
        out->notifyValues[i] = static_cast<uint32_t>(v);
      }
      out->notifyText = positional[6];
      if (out->notifyText.size() > kMaxNotifyTextBytes) {
        *error = "notify: the TEXT is longer than " + std::to_string(kMaxNotifyTextBytes) + " bytes";
        return false;
      }
      if (out->notifyText.find('\0') != std::string::npos) {
        *error = "notify: the TEXT holds a NUL byte";
        return false;
      }
    } else {
      *error = "unknown command '" + positional[0].substr(0, 40) + "' (see --help)";
      return false;
    }
    out->command = positional[0];
    out->commandArgument = positional[1];
  }
  if (out->dataDir.empty() == out->databaseUrl.empty()) {
    *error = out->dataDir.empty() ? "say where the state lives: --data DIR or --database URL"
                                  : "--data and --database exclude each other";
    return false;
  }
  return true;
}

bool AccessKeySeed(const std::string& contents, uint8_t* seed, std::string* error) {
  std::string key = contents;
  if (!key.empty() && key.back() == '\n') key.pop_back();
  if (!key.empty() && key.back() == '\r') key.pop_back();
  if (key.size() > kMaxAccessKeyBytes || key.find_first_of("\r\n") != std::string::npos) {
    *error = "must hold one line of at most " + std::to_string(kMaxAccessKeyBytes) + " bytes";
    return false;
  }
  uint8_t sum = 0;
  for (unsigned char c : key) sum = static_cast<uint8_t>(sum + c);
  *seed = sum;
  return true;
}

}  // namespace backend
