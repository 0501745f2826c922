// The lobby's records as holders carry them: the first byte chooses the
// family (even: a gathering holder, with the match prototype and the
// dynamic stand-in registered; odd: a data holder, with the account
// prototypes registered, and with bit 1 the dynamic data stand-in too), the
// rest is the message's payload, read holder after holder until one does
// not read.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/Data.h"
#include "kit/Services/Gathering.h"
#include "net/lobby/LobbyRecords.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(lobby_records) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    Kit::AnyGatheringAdapter& gatherings = Kit::AnyGatheringAdapter::GetInstance();
    gatherings.Acquire();
    LobbyRecords::RegisterMatchPrototype();
    LobbyRecords::RegisterAccountPrototypes();
    {
      Kit::Message in;
      in.AddUInt8Array(data + 1, static_cast<uint32_t>(size - 1));
      in.Rewind();
      if (data[0] % 2 == 0) {
        Kit::GatheringHolder holder;
        while (in.GetBytesLeft() > 0 && gatherings.ExtractFromMessage(in, holder)) {
          // What was read writes again.
          Kit::Message out;
          if (holder) gatherings.AddToMessage(out, holder.Get());
        }
      } else {
        Kit::AnyDataAdapter& records = Kit::AnyDataAdapter::GetInstance();
        const bool dynamic = (data[0] & 2) != 0 && records.RegisterPrototype(new Kit::DynamicData);
        Kit::AnyDataHolder holder;
        while (in.GetBytesLeft() > 0 && records.ExtractFromMessage(in, holder)) {
          Kit::Message out;
          if (holder) records.AddToMessage(out, holder.Get());
        }
        holder.Reset();
        if (dynamic) records.UnregisterPrototype(Kit::DynamicData::kTypeName);
      }
    }
    LobbyRecords::UnregisterAccountPrototypes();
    gatherings.Release();
  });
}
