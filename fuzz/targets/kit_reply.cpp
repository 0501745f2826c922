// The client protocol's reply reader: the input is a reply after its
// protocol byte (success byte, error, call ID, results). Three calls are in
// progress (call IDs 1 to 3 of a fresh kit core); the protocol's results are
// a method ID and a length-prefixed text. A reply ends at most one call, and
// the same reply again ends none.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/BitStream.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/MessageReader.h"
#include "support/EeRunner.h"

namespace {

class TextProtocol : public Kit::ClientProtocol {
 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext*) override {
    uint32_t method = 0;
    uint32_t length = 0;
    if (!reply.ReadUInt32(method) || !reply.ReadUInt32(length) || length > 256) return false;
    char text[256];
    return reply.ReadBytes(text, length);
  }
};

int Ended(Kit::CallContext* const* calls) {
  int n = 0;
  for (int i = 0; i < 3; ++i) n += Kit::CallContext::IsFinal(calls[i]->GetState()) ? 1 : 0;
  return n;
}

}  // namespace

VX_FUZZ_TARGET(kit_reply) {
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    auto* protocol = new TextProtocol;
    Kit::CallContext* calls[3];
    for (auto& c : calls) {
      c = new Kit::CallContext;
      c->RegisterCall();
      c->Start();
    }
    Kit::Buffer bytes(64);
    if (size == 0 || bytes.Write(data, static_cast<uint32_t>(size), 0)) {
      for (int pass = 0; pass < 2; ++pass) {
        Kit::BitStream stream(&bytes);
        Kit::BitStreamMessageReader reader(&stream);
        Kit::ClientProtocol::ProcessResponse(protocol, reader, nullptr);
        if (Ended(calls) > 1) __builtin_trap();
      }
    }
    for (auto* c : calls) c->ReleaseRef();
    protocol->ReleaseRef();
  });
}
