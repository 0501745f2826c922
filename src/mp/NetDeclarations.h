// The declaration sets skirmish registers when its kit starts, in the one
// order every station must share: class IDs and method IDs follow from it,
// so a station that registered in another order could not talk to the
// others. The kit's start-up hook calls this; so does every check of the
// registered table.
#pragma once

// The game's own set first, then the voice channel's class, then the kit's
// extension sets (the kit initialises them in reverse, so the game's
// classes take the IDs after the kit's).
void RegisterMatchDeclarations();
