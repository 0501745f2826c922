#include "kit/VoiceChat/DemuxEventHandler.h"

namespace Kit {

bool DemuxEventHandler::ApproveJoin(DOHandle) { return true; }

void DemuxEventHandler::SetStreamSink(uint8_t index, SinkDevice* sink) {
  if (index < VoiceChannel::kMaxStreams) m_sinks[index] = sink;
}

SinkDevice* DemuxEventHandler::GetStreamSink(uint8_t index) const {
  return index < VoiceChannel::kMaxStreams ? m_sinks[index] : nullptr;
}

void DemuxEventHandler::OnStreamOpened(uint8_t index, DOHandle) {
  if (SinkDevice* sink = GetStreamSink(index)) sink->Open();
}

void DemuxEventHandler::OnVoiceData(uint8_t index, DOHandle, const uint8_t* data, uint32_t length) {
  SinkDevice* sink = GetStreamSink(index);
  if (sink == nullptr) return;
  if (!sink->IsOpen() && m_autoOpen != 0) sink->Open();
  if (sink->IsOpen() && sink->Write(data, length) == SinkDevice::kFailed) sink->Close();
}

void DemuxEventHandler::OnStreamClosed(uint8_t index, DOHandle) {
  SinkDevice* sink = GetStreamSink(index);
  if (sink != nullptr && sink->IsOpen()) sink->Close();
}

}  // namespace Kit
