// The class record of another station's player ("playeravatar"): a symbol
// list and the record's body. A record that reads is checked as the avatar
// checks it, and the marker's names of one that passes are walked and its
// pulse curve parsed.
#include <cstring>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "mp/AvatarMarker.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

}  // namespace

VX_FUZZ_TARGET(avatar_tune) {
  fuzz::ReadTuneRecordOnEe(data, size, "playeravatar", [&](vrk::TuneData& tune) {
    const AvatarClassData* record = CheckAvatarClassData(tune.GetData(), vrk::RecordExtent(&tune));
    if (record == nullptr) return;
    if (record->markerModel.raw() != 0) g_sink = g_sink + std::strlen(record->markerModel.get());
    if (record->markerPulse.raw() != 0) {
      bool ok = false;
      vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(ok, record->markerPulse.get(), 1, 0));
      float value = 0.0f;
      if (ok) graph->Evaluate(&value);
    }
  });
}
