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

// Dispatches a whole request message to the broker's protocol 1 (as the
// broker does after the protocol byte and call ID) and answers the call's
// result.
uint32_t Send(Kit::ProtocolRequestBroker& broker, const std::vector<uint8_t>& bytes) {
  auto* b = new Kit::Buffer(static_cast<uint32_t>(bytes.size()));
  b->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Kit::Message request(b);
  auto* server = static_cast<Kit::ServerProtocol*>(broker.FindProtocol(1, Kit::Protocol::kServer));
  Kit::CallProtocolMethodOperation operation;
  operation.BeginCall();
  broker.GetOperationStack().Push(&operation);
  Kit::Message reply;
  bool written = false;
  broker.DispatchToProtocol(server, request, reply, written, nullptr);
  broker.GetOperationStack().Pop(&operation);
  return written ? operation.GetOutcome().GetCode() : 0xFFFFFFFFu;
}

TEST(KitRemoteLog, LinesReachTheDeviceAndBadRequestsAreRefused) {
  Kit::ProtocolRequestBroker broker;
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
    Kit::RemoteLogDeviceServer server(&broker);
    ASSERT_EQ(broker.FindProtocol(1, Kit::Protocol::kServer), &server);
    EXPECT_EQ(Send(broker, good), 0x00010001u) << "no device: the line is dropped";
    server.SetDevice(&device);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      lines.clear();
      EXPECT_EQ(Send(broker, c.request), c.result);
      if (c.line) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
      } else {
        EXPECT_TRUE(lines.empty());
      }
    }
  }
  EXPECT_EQ(broker.GetProtocolCount(), 0u) << "unregistered when destroyed";
}

}  // namespace
