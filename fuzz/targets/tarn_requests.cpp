// The network module's request records (RPC server 0x80001201): the input
// is a run of requests {u16 command, u16 size, size bytes}, each sent to the
// module as the EE's link sends it. The network is brought up on this
// process's loopback address once per boot. Requests that would wait on the
// host (name resolution) or change the module for later inputs (link set-up,
// thread priority) are sent as an unknown command; a poll waits at most
// 10 ms.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TarnUp.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/TarnLink.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(tarn_requests) {
  fuzz::TarnFolders();
  console::test::RunOnEe([&] {
    if (!fuzz::TarnUp()) __builtin_trap();
    for (size_t at = 0; at + 4 <= size;) {
      int command = data[at] | data[at + 1] << 8;
      const size_t n = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
      std::vector<uint8_t> request(data + at + 4, data + at + 4 + n);
      at += 4 + n;
      request.resize(std::min<size_t>(std::max<size_t>(request.size(), 4), tarn::kRpcBufferBytes));
      if (command == tarn::kName2Address || command == tarn::kSetPriority || command == tarn::kInit) command = 77;
      if (command == tarn::kPoll) {
        // The link sends whole words, so a poll shorter than its two words
        // still reaches the module with a time-out: set it in every poll.
        if (request.size() < 8) request.resize(8);
        tarn::SetWord(request.data(), 1, 10);
      }
      Kit::TarnLink::Instance().Call(command, request, tarn::kRpcBufferBytes);
    }
  });
}
