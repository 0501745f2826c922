// Answers of the ticket-granting protocol as the station's client reads
// them, after the protocol byte. The first byte chooses the call in
// progress: 0 a login, 1 a ticket request, 2 none (the values are read with
// no call, which reaches the answers of methods 4 and 5). The rest is the
// reply: success byte, call ID (the call's is 1 on a fresh kit core), method
// ID and values. Whatever reads is within its caps.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Protocol.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/AuthenticationClient.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(tgs_answer) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    fuzz::SilentWire wire;
    fuzz::SilentBroker broker;
    auto* client = new Kit::TicketGrantingProtocolClient;
    client->SetRequestBroker(&broker);
    client->SetEndPoint(&wire);
    {
      Kit::ProtocolCallContext call;
      Kit::Result result;
      uint32_t principal = 0;
      Kit::Buffer buffer(1);
      Kit::SvcConnectionData connection;
      Kit::String extra;
      const uint8_t choice = data[0] % 3;
      Kit::Message reply;
      reply.AddUInt8Array(data + 1, static_cast<uint32_t>(size - 1));
      reply.Rewind();
      if (choice == 2) {
        client->ReadAnswer(reply, nullptr);
      } else {
        if (choice == 0) {
          client->CallLogin(&call, "alice", &result, &principal, &buffer, &connection, &extra);
        } else {
          client->CallRequestTicket(&call, 1, 2, &result, &buffer);
        }
        Kit::ClientProtocol::ProcessResponse(client, reply, &wire);
        if (buffer.GetSize() > Kit::Tickets::kMaxTicketBytes) __builtin_trap();
        if (call.GetState() == Kit::CallContext::kCallInProgress) call.SetState(Kit::CallContext::kCallCancelled);
      }
    }
    client->ReleaseRef();
  });
}
