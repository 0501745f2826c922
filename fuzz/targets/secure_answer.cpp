// Answers of the secure-connection protocol as the station's client reads
// them, after the protocol byte. The first byte chooses the call in
// progress: 0 a URL registration, 1 a connection-data request, 2 a URL
// request, 3 none (the values are read with no call). The rest is the
// reply: success byte, call ID (the call's is 1 on a fresh kit core), method
// ID and values. Whatever reads stays within the lists' caps.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Protocol.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Services/SecureConnectionClient.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(secure_answer) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    fuzz::SilentWire wire;
    fuzz::SilentBroker broker;
    auto* client = new Kit::SecureConnectionProtocolClient;
    client->SetRequestBroker(&broker);
    client->SetEndPoint(&wire);
    {
      Kit::ProtocolCallContext call;
      Kit::Result result;
      uint32_t connection = 0;
      Kit::String url;
      std::vector<Kit::ConnectionData> places;
      std::vector<Kit::String> urls;
      const uint8_t choice = data[0] % 4;
      Kit::Message reply;
      reply.AddUInt8Array(data + 1, static_cast<uint32_t>(size - 1));
      reply.Rewind();
      if (choice == 3) {
        client->ReadAnswer(reply, nullptr);
      } else {
        if (choice == 0) {
          client->CallRegisterURLs(&call, {Kit::String("rudp:/address=127.0.0.1;port=9103;sid=2")}, &result,
                                   &connection, &url);
        } else if (choice == 1) {
          client->CallRequestConnectionData(&call, 5, 7, &places);
        } else {
          client->CallRequestURLs(&call, 0, 7, &urls);
        }
        Kit::ClientProtocol::ProcessResponse(client, reply, &wire);
        if (places.size() > Kit::SecureConnection::kMaxUrls || urls.size() > Kit::SecureConnection::kMaxUrls ||
            url.GetLength() > Kit::SecureConnection::kMaxUrlBytes)
          __builtin_trap();
        for (const Kit::ConnectionData& d : places) {
          if (d.url.GetLength() > Kit::SecureConnection::kMaxUrlBytes) __builtin_trap();
        }
        if (call.GetState() == Kit::CallContext::kCallInProgress) call.SetState(Kit::CallContext::kCallCancelled);
      }
    }
    client->ReleaseRef();
  });
}
