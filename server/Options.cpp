#include "server/Options.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace backend {

const char kUsage[] =
    "usage: backend (--data DIR | --database URL) [options] [add-account NAME]\n"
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
    "  --help             this text\n"
    "\n"
    "  add-account NAME   add a principal; its password is read from standard\n"
    "                     input (one line), and only its derived key is stored\n"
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
    if (positional[0] != "add-account") {
      *error = "unknown command '" + positional[0] + "' (see --help)";
      return false;
    }
    if (positional.size() != 2) {
      *error = "add-account takes one NAME";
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

}  // namespace backend
