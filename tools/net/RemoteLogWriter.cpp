#include "tools/net/RemoteLogWriter.h"

#include "kit/Plugins/Message.h"

namespace tools {
namespace {

std::vector<uint8_t> Bytes(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize());
}

}  // namespace

std::vector<uint8_t> RemoteLogWriter::Request(uint32_t method, const std::string& line) {
  Kit::Message m;
  m.AddUInt32(method);
  m.AddString(line.c_str());
  return Bytes(m);
}

std::vector<uint8_t> RemoteLogWriter::Bare(uint32_t method) {
  Kit::Message m;
  m.AddUInt32(method);
  return Bytes(m);
}

}  // namespace tools
