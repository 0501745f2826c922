// The EE sound driver's reply stream (answers of audiodrv on SIF RPC server
// 0x31): the input is a list of answers, each {uint8 flags, uint16 length,
// length stretch bytes}. Each answer states its reply count as the length,
// or more than that when flag 1 is set (a lying answer), and the call asked
// for the length when flag 2 is set, else for the most a call may ask. The
// driver must frame, dispatch, drain or refuse whatever comes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "audiodrv/SoundProtocol.h"
#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"
#include "vrkSound/ps2/SoundDriverLink.h"

VX_FUZZ_TARGET(sound_replies) {
  using namespace audiodrv;
  console::test::RunOnEe([&] {
    auto link = std::make_unique<vrk::EeSndRpc>();
    if (!link->Open()) return;
    std::vector<uint8_t> answer(kAnswerBufferBytes);
    for (size_t at = 0; at + 3 <= size;) {
      const uint8_t flags = data[at];
      const uint32_t length = std::min<uint32_t>({static_cast<uint32_t>(data[at + 1] | data[at + 2] << 8),
                                                  static_cast<uint32_t>(size - at - 3), kMaxReplyStretch});
      std::fill(answer.begin(), answer.end(), 0);
      const uint32_t claimed = flags & 1 ? length + 1 + flags * 64u : length;
      SoundRpcReply{static_cast<uint32_t>(flags) << 10, claimed, 0}.Encode(answer.data());
      std::memcpy(answer.data() + SoundRpcReply::kSize, data + at + 3, length);
      link->TakeAnswer(answer.data(), flags & 2 ? length : kMaxReplyStretch);
      at += 3 + length;
    }
    link->Close();
  });
}
