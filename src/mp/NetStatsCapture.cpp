#include "mp/NetStatsCapture.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/sif/FileIo.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/TransportTable.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"

namespace {

// The session's traffic runs on the duplicated objects' RUDP stream; the
// kit's "rudp" transport of its table carries only the LAN discovery, so
// it stands in only while there is no stream.
Kit::RUDPTransport* FindRUDP() {
  const Kit::ObjDupProtocol* objdup = Kit::ObjDupProtocol::GetInstance();
  const Kit::DOTransportProtocol* transport = objdup != nullptr ? objdup->GetTransportProtocol() : nullptr;
  if (transport != nullptr && transport->GetStream() != nullptr) return transport->GetStream();
  Kit::ProductFacade* facade = NetKitGlue::GetFacade();
  Kit::FacadeComponents* components = facade != nullptr ? facade->GetComponents() : nullptr;
  Kit::TransportTable* table = components != nullptr ? components->GetTransportTable() : nullptr;
  return table != nullptr ? dynamic_cast<Kit::RUDPTransport*>(table->FindTransport("rudp")) : nullptr;
}

// Total, minimum, maximum, average of one RUDP counter.
void CopyTraffic(const Kit::RUDPStatistics* stats, uint32_t counter, uint32_t* out) {
  using S = Kit::RUDPStatistics;
  const uint32_t kinds[4] = {S::kTotal, S::kMinimum, S::kMaximum, S::kAverage};
  for (int i = 0; i < 4; ++i) out[i] = stats != nullptr ? static_cast<uint32_t>(stats->Get(counter, kinds[i])) : 0;
}

// One line of the file through a 2048-byte buffer; an empty line is left out.
void AppendLine(std::string& out, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out += line;
}

}  // namespace

void NetStatsCapture::Samples::Add(uint32_t sample) {
  if (count == 0) {
    minimum = maximum = sample;
  } else {
    if (sample < minimum) minimum = sample;
    if (sample > maximum) maximum = sample;
  }
  ++count;
  total += sample;
}

void NetStatsCapture::Start(const Kit::Time& endTime) {
  endTime_ = endTime;
  if (Kit::RUDPTransport* rudp = FindRUDP()) rudp->ResetStatistics();
  cpu_ = Samples();
  lastNetTime_ = NetKitGlue::GetServicingTime();
  std::memset(record_, 0, sizeof record_);
}

bool NetStatsCapture::Update() {
  if (!IsRunning()) return false;
  const uint32_t now = NetKitGlue::GetServicingTime();
  cpu_.Add(now - lastNetTime_);
  lastNetTime_ = now;
  if (Kit::Time::GetTime() <= endTime_) return false;
  record_[0] = cpu_.count;
  record_[1] = cpu_.total;
  record_[2] = cpu_.minimum;
  record_[3] = cpu_.maximum;
  record_[4] = cpu_.count != 0 ? cpu_.total / cpu_.count : cpu_.total;
  const Kit::RUDPTransport* rudp = FindRUDP();
  const Kit::RUDPStatistics* stats = rudp != nullptr ? &rudp->GetStatistics() : nullptr;
  using S = Kit::RUDPStatistics;
  CopyTraffic(stats, S::kBytesSent, &record_[5]);
  CopyTraffic(stats, S::kPacketsSent, &record_[9]);
  CopyTraffic(stats, S::kBytesReceived, &record_[13]);
  CopyTraffic(stats, S::kPacketsReceived, &record_[17]);
  record_[21] = 0;
  record_[22] = 0;
  endTime_ = Kit::Time(0);
  return true;
}

std::string NetStatsCapture::FormatFile(int32_t station, int32_t capture, const Record& r) {
  auto w = [&r](int i) { return static_cast<int>(r[i]); };
  std::string out;
  AppendLine(out, "Capture#:\t%8d\r\n", static_cast<int>(capture));
  AppendLine(out, "StationID:\t%8d\r\n", static_cast<int>(station));
  AppendLine(out, "\r\n\t\t\t   Total\t     Min\t     Max\t     Avg\r\n");
  AppendLine(out, "BPS sent:\t%8d\t%8d\t%8d\t%8d\r\n", w(5), w(6), w(7), w(8));
  AppendLine(out, "BPS recv:\t%8d\t%8d\t%8d\t%8d\r\n", w(13), w(14), w(15), w(16));
  AppendLine(out, "Pkts sent:\t%8d\t%8d\t%8d\t%8d\r\n", w(9), w(10), w(11), w(12));
  AppendLine(out, "Pkts recv:\t%8d\t%8d\t%8d\t%8d\r\n", w(17), w(18), w(19), w(20));
  AppendLine(out, "CPU usec:\t%8d\t%8d\t%8d\t%8d\r\n", w(1), w(2), w(3), w(4));
  AppendLine(out, "\r\n\t\t\t   Bytes\t  Allocs\r\n");
  AppendLine(out, "Memory:\t\t%8d\t%8d\r\n", w(21), w(22));
  return out;
}

std::string NetStatsCapture::FileName(int32_t station) {
  // Only the station number comes from the report: the file stays in the
  // fixed directory whatever it is.
  char name[32];
  std::snprintf(name, sizeof name, "cap%02d.ncp", static_cast<int>(station));
  return std::string(kDirectory) + name;
}

bool NetStatsCapture::Finish(int32_t station, int32_t capture, const Record& record) {
  const int flags = SCE_WRONLY | SCE_CREAT | SCE_TRUNC;
  int fd = sceOpen(FileName(station).c_str(), flags);
  if (fd == -ENOENT) {
    // The captures' folder (and those above it) is made on the first one.
    const std::string directory = kDirectory;
    for (size_t at = directory.find('/', directory.find(':') + 2); at != std::string::npos;
         at = directory.find('/', at + 1))
      sceMkdir(directory.substr(0, at).c_str(), 0777);
    fd = sceOpen(FileName(station).c_str(), flags);
  }
  if (fd < 0) return false;
  const std::string text = FormatFile(station, capture, record);
  const int written = sceWrite(fd, text.data(), static_cast<int>(text.size()));
  sceClose(fd);
  return written == static_cast<int>(text.size());
}
