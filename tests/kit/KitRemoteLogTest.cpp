// The remote log server: registration on its broker, a line handed to the
// device, other methods refused, and lines that do not read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Plugins/Message.h"
#include "kit/Product/RemoteLogDeviceServer.h"
#include "tools/net/RemoteLogWriter.h"

namespace {

struct Registry : Kit::ServerProtocolRegistry {
  std::vector<std::string> calls;
  Kit::ServerProtocol* server = nullptr;
  bool RegisterServer(uint32_t id, Kit::ServerProtocol* s) override {
    calls.push_back("register " + std::to_string(id));
    server = s;
    return true;
  }
  void UnregisterServer(uint32_t id) override {
    calls.push_back("unregister " + std::to_string(id));
    server = nullptr;
  }
};

// Dispatches a whole request message; -1 when its method does not read.
uint32_t Send(Kit::ServerProtocol* server, const std::vector<uint8_t>& bytes) {
  auto* b = new Kit::Buffer(static_cast<uint32_t>(bytes.size()));
  b->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Kit::Message request(b);
  uint32_t method = 0;
  if (!request.ExtractUInt32(method)) return 0xFFFFFFFFu;
  return server->Dispatch(method, request).GetCode();
}

TEST(KitRemoteLog, LinesReachTheDeviceAndBadRequestsAreRefused) {
  Registry registry;
  std::vector<std::string> lines;
  kittest::Lines device(&lines);
  const std::vector<uint8_t> good = tools::RemoteLogWriter::Request(1, "PID:2|hello");
  std::vector<uint8_t> noNul = good;
  noNul.back() = 'x';
  const struct {
    const char* name;
    std::vector<uint8_t> request;
    uint32_t result;
    const char* line;  // null: nothing reaches the device
  } cases[] = {
      {"line", good, 0x00010001u, "PID:2|hello"},
      {"empty line", tools::RemoteLogWriter::Request(1, ""), 0x00010001u, ""},
      {"other method", tools::RemoteLogWriter::Request(7, "x"), 0x80010002u, nullptr},
      {"no arguments", tools::RemoteLogWriter::Bare(1), 0xE0000019u, nullptr},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), 0xE0000019u, nullptr},
      {"no NUL", noNul, 0xE0000019u, nullptr},
  };
  {
    Kit::RemoteLogDeviceServer server(&registry);
    ASSERT_EQ(registry.server, &server);
    EXPECT_EQ(Send(&server, good), 0x00010001u) << "no device: the line is dropped";
    server.SetDevice(&device);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      lines.clear();
      EXPECT_EQ(Send(&server, c.request), c.result);
      if (c.line) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
      } else {
        EXPECT_TRUE(lines.empty());
      }
    }
  }
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"register 1", "unregister 1"}));
}

}  // namespace
