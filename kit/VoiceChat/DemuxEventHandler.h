// The channel event handler that hands each talk stream's voice to a sink
// of its own (an earpiece per stream), opening it when the stream opens or
// voice arrives and closing it when the stream closes or a write fails.
#pragma once
#include <cstdint>

#include "kit/Extensions/StreamingDevice.h"
#include "kit/VoiceChat/VoiceChannel.h"

namespace Kit {

class DemuxEventHandler : public VoiceChannel::EventHandler {
 public:
  DemuxEventHandler() = default;
  DemuxEventHandler(const DemuxEventHandler&) = delete;
  DemuxEventHandler& operator=(const DemuxEventHandler&) = delete;
  // The sinks are not the handler's.
  ~DemuxEventHandler() override = default;

  bool ApproveJoin(DOHandle member) override;
  void OnMembersChanged() override {}
  void OnStreamOpened(uint8_t index, DOHandle owner) override;
  void OnVoiceData(uint8_t index, DOHandle owner, const uint8_t* data, uint32_t length) override;
  void OnStreamClosed(uint8_t index, DOHandle owner) override;

  void SetAutoOpen(bool on) { m_autoOpen = on ? 1 : 0; }
  void SetStreamSink(uint8_t index, SinkDevice* sink);
  SinkDevice* GetStreamSink(uint8_t index) const;

 private:
  SinkDevice* m_sinks[VoiceChannel::kMaxStreams] = {};
  uint8_t m_autoOpen = 1;
};

}  // namespace Kit
