// The designers' data rates of the extrapolated dataset types: how much
// error each accepts and how often it is updated, one table for online
// sessions and one for LAN sessions ("mpgame").
#pragma once
#include <cstdint>

#include "mp/MPGameData.h"

// Loads the chosen table into the four extrapolated types (once a session):
// the LAN table in a LAN session with option "net/uselandatarates" set, the
// online table otherwise. False, changing nothing, without the record.
bool ApplyDataRateSettings();
// The table of a session: the LAN table only when lanSession and
// useLanRates both hold.
const MPDataRate (&ChooseDataRates(const MPGameData& data, bool lanSession, bool useLanRates))[MPGameData::kNumRates];
// Loads a table: pair 0 positions, 1 three-axis rotations, 2
// single-axis rotations and angles. A pair whose rate is not positive is
// refused (reported) and leaves its types as they were.
void ApplyDataRates(const MPDataRate (&rates)[MPGameData::kNumRates]);
