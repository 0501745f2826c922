#include "mp/DataRates.h"

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "kit/ObjDup/Extrapolation.h"
#include "mp/MPGame.h"
#include "mp/Network.h"

namespace {

void Apply(Kit::ExtrapolationSettings& settings, const MPDataRate& rate) {
  settings.tolerance.SetConstant(static_cast<float>(rate.tolerance));
  settings.minInterval = 1000 / rate.rate;
}

}  // namespace

void ApplyDataRates(const MPDataRate (&rates)[MPGameData::kNumRates]) {
  Kit::ExtrapolationSettings* types[MPGameData::kNumRates][2] = {
      {&Kit::DDExPos3Settings(), nullptr},
      {&Kit::DDExRot3Settings(), nullptr},
      {&Kit::DDExRot1Settings(), &Kit::DDExAngleSettings()}};
  for (int i = 0; i < MPGameData::kNumRates; ++i) {
    if (rates[i].rate <= 0) {
      vrk::ReportError("mpgame: data rate %d of %d updates a second is refused\n", i, static_cast<int>(rates[i].rate));
      continue;
    }
    for (Kit::ExtrapolationSettings* settings : types[i])
      if (settings != nullptr) Apply(*settings, rates[i]);
  }
}

const MPDataRate (&ChooseDataRates(const MPGameData& data, bool lanSession, bool useLanRates))[MPGameData::kNumRates] {
  return lanSession && useLanRates ? data.lanRates : data.onlineRates;
}

bool ApplyDataRateSettings() {
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr) {
    vrk::ReportError("mpgame: no record: the data rates stay as they are\n");
    return false;
  }
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const bool lanRates = options != nullptr && options->GetInt(vrk::Symbol("net/uselandatarates"), 0) != 0;
  const Network* network = Network::Get();
  const bool lan = network != nullptr && network->GetMode() == Network::kModeLAN;
  ApplyDataRates(ChooseDataRates(*data, lan, lanRates));
  return true;
}
