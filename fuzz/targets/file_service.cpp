// The console's file service (the IOP's answer to the EE's file calls):
// calls as the EE client sends them, each {uint8 procedure, uint16 length,
// length bytes of request head and payload}, made one after the other from
// the EE. The disc and host folders are scratch folders of the process, so
// whatever the calls create or write stays there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "console/sif/internal/FileService.h"
#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;
namespace files = console::sif::files;

struct Client {
  sceSifClientData* client;
  uint8_t* send;
  uint8_t* receive;
};

// Scratch folders (set as the console's every time: other targets point it
// elsewhere) and the client's buffers in EE memory; the client is bound
// anew for each input, as a machine reset takes the binding away.
Client& TheClient() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/vx-fuzz-files-XXXXXX";
    static fs::path made = ::mkdtemp(pattern);
    fs::create_directories(made / "disc");
    fs::create_directories(made / "host");
    std::atexit([] { fs::remove_all(made); });
    return made;
  }();
  static Client* made = [] {
    auto* c = new Client;
    c->client = static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData), 64));
    c->send = static_cast<uint8_t*>(console::EeArenaAlloc(files::kBufferSize, 64));
    c->receive = static_cast<uint8_t*>(console::EeArenaAlloc(files::kBufferSize, 64));
    return c;
  }();
  console::Settings s = console::GetSettings();
  s.discDir = (root / "disc").string();
  s.hostDir = (root / "host").string();
  console::SetSettings(s);
  return *made;
}

}  // namespace

VX_FUZZ_TARGET(file_service) {
  Client& c = TheClient();
  console::test::RunOnEe([&] {
    sceSifInitRpc(0);
    std::memset(c.client, 0, sizeof(sceSifClientData));
    if (sceSifBindRpc(c.client, files::kServerId, 0) < 0) return;
    for (size_t at = 0; at + 3 <= size;) {
      const int procedure = data[at];
      const int length =
          std::min<int>({data[at + 1] | data[at + 2] << 8, files::kBufferSize, static_cast<int>(size - at - 3)});
      std::memcpy(c.send, data + at + 3, static_cast<size_t>(length));
      sceSifCallRpc(c.client, procedure, 0, c.send, length, c.receive, files::kBufferSize, nullptr, nullptr);
      at += 3 + static_cast<size_t>(length);
    }
    // What the input left open is closed, so that the next input finds the
    // descriptors as this one did.
    files::Request close;
    for (int fd = 0; fd < 64; ++fd) {
      close.fd = fd;
      close.Write(c.send);
      sceSifCallRpc(c.client, files::kClose, 0, c.send, files::Request::kSize, c.receive, files::Answer::kSize,
                    nullptr, nullptr);
    }
  });
}
