// The login's ticket records and envelope as received, by the back end or a
// station: the first byte picks the reader, the rest is the record, read
// with fixed keys. A read either refuses or gives values that, written
// again, read back the same; an envelope that opens seals again to itself.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TicketKeys.h"
#include "kit/Plugins/KerberosEncryption.h"

VX_FUZZ_TARGET(ticket_records) {
  if (size == 0) return;
  const auto ownBytes = fuzz::TicketOwnerKey();
  const Kit::Key ownKey(ownBytes.data(), 16);
  Kit::KerberosEncryption own;
  if (!own.SetKey(ownKey)) __builtin_trap();
  Kit::Buffer record(static_cast<uint32_t>(size));
  if (size > 1) record.Write(data + 1, static_cast<uint32_t>(size - 1), 0);

  switch (data[0] % fuzz::kReaders) {
    case fuzz::kConnectionRequest: {
      Kit::Tickets::ConnectionRequest r;
      if (!Kit::Tickets::ReadConnectionRequest(record, own, &r)) return;
      Kit::Buffer ticket, again;
      if (!Kit::Tickets::MakeTicketData(ownKey, r.sourcePrincipal, r.sessionKey, ticket)) __builtin_trap();
      if (!Kit::Tickets::MakeConnectionRequest(ticket, r.sessionKey, r.principal, r.connection, r.check, again)) {
        __builtin_trap();
      }
      Kit::Tickets::ConnectionRequest back;
      if (!Kit::Tickets::ReadConnectionRequest(again, own, &back) || back.check != r.check ||
          back.connection != r.connection || back.principal != r.principal ||
          back.sourcePrincipal != r.sourcePrincipal || !(back.sessionKey == r.sessionKey)) {
        __builtin_trap();
      }
      break;
    }
    case fuzz::kTicketAnswer: {
      Kit::Key session;
      uint32_t target = 0;
      Kit::Buffer ticket;
      if (!Kit::Tickets::ReadTicketAnswer(record, own, &session, &target, &ticket)) return;
      if (session.GetSize() != Kit::Tickets::kSessionKeySize || ticket.GetSize() > Kit::Tickets::kMaxTicketBytes) {
        __builtin_trap();
      }
      break;
    }
    case fuzz::kTicketData: {
      Kit::Key session;
      uint32_t source = 0;
      if (!Kit::Tickets::ReadTicketData(record, own, &source, &session)) return;
      if (session.GetSize() != Kit::Tickets::kSessionKeySize) __builtin_trap();
      break;
    }
    case fuzz::kConnectionReply: {
      uint32_t value = 0;
      Kit::Tickets::ReadConnectionReply(record, &value);
      break;
    }
    case fuzz::kEnvelope: {
      Kit::Buffer plain, sealed;
      if (!own.Decrypt(record, plain)) return;
      if (!own.Encrypt(plain, sealed) || sealed.GetSize() != record.GetSize() ||
          std::memcmp(sealed.GetData(), record.GetData(), record.GetSize()) != 0) {
        __builtin_trap();
      }
      break;
    }
  }
}
