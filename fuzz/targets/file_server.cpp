// The file server's request stream (discio, SIF RPC server 0x40): commands
// as the EE client sends them, each {uint8 function, uint16 length, length
// bytes}, sent one after the other from the EE. Every EE address word in a
// command is moved into a window of EE memory set aside for the server (see
// support/EeWindow.h), so the server may write status records and data
// there but never over the engine. The disc holds two small files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "console/core/Memory.h"
#include "console/core/Console.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "iop/discio/FileServerProtocol.h"
#include "support/EeRunner.h"
#include "fuzz/support/EeWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSendSize = 320;

struct Server {
  sceSifClientData* client;
  uint8_t* send;
};

void WriteFile(const fs::path& path, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + (i >> 8)));
}

// The disc and module folders and the client's buffers, made once per
// process; the folders set as the console's every time (other targets point
// it elsewhere), and the module loaded and bound again after a machine reset.
Server& TheServer() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/vx-fuzz-discio-XXXXXX";
    static fs::path made = ::mkdtemp(pattern);
    fs::create_directories(made / "disc");
    fs::create_directories(made / "modules");
    WriteFile(made / "disc" / "SANE.BIN", 1000);
    WriteFile(made / "disc" / "TINY.BIN", 10);
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / "discio.IRX";
    fs::copy_file(built, made / "modules" / "discio.IRX", fs::copy_options::overwrite_existing);
    std::atexit([] { fs::remove_all(made); });
    return made;
  }();
  static Server server{static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData), 64)),
                       static_cast<uint8_t*>(console::EeArenaAlloc(kSendSize, 64))};
  console::Settings s = console::GetSettings();
  s.discDir = (root / "disc").string();
  s.hostDir = (root / "modules").string();
  console::SetSettings(s);
  console::test::RunOnEe([&] {
    sceSifInitRpc(0);
    if (sceSifSearchModuleByName("VRK_FSRV") >= 0 && server.client->server != nullptr) return;
    if (sceSifSearchModuleByName("VRK_FSRV") < 0 && sceSifLoadModule("host0:discio.IRX", 0, nullptr) <= 0) {
      std::fprintf(stderr, "file_server: discio.IRX did not load\n");
      std::abort();
    }
    std::memset(server.client, 0, sizeof(sceSifClientData));
    sceSifBindRpc(server.client, discio::kServerId, 0);
  });
  return server;
}

void Send(Server& server, int function, const uint8_t* bytes, int length) {
  std::memset(server.send, 0, kSendSize);
  std::memcpy(server.send, bytes, static_cast<size_t>(length));
  for (int at = 0; at + 4 <= length; at += 4) {
    uint32_t word;
    std::memcpy(&word, server.send + at, 4);
    word = fuzz::IntoServerWindow(word);
    std::memcpy(server.send + at, &word, 4);
  }
  sceSifCallRpc(server.client, function, 0, server.send, length, nullptr, 0, nullptr, nullptr);
}

void SendWords(Server& server, int function, std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.begin(), bytes.size());
  Send(server, function, bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

VX_FUZZ_TARGET(file_server) {
  Server& server = TheServer();
  console::test::RunOnEe([&] {
    // Status arrays in the window, then the input's commands.
    SendWords(server, discio::kInit, {fuzz::kServerWindow, fuzz::kServerWindow + 0x400});
    for (size_t at = 0; at + 3 <= size;) {
      const int function = data[at];
      const int length = std::min<int>({data[at + 1] | data[at + 2] << 8, kSendSize, static_cast<int>(size - at - 3)});
      Send(server, function, data + at + 3, length);
      at += 3 + static_cast<size_t>(length);
    }
    console::RunIopUntilIdle();
    // What the input left open or queued ends, so that the next input finds
    // the server as this one did.
    for (uint32_t id = 0; id < discio::kNumRequests; ++id) SendWords(server, discio::kCancel, {id});
    for (uint32_t slot = 0; slot < discio::kNumFiles; ++slot) SendWords(server, discio::kClose, {slot});
    console::RunIopUntilIdle();
  });
}
