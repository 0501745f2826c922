// The game's default values for the UI: stored in the UI data store at
// start-up, before the screens read them.
#pragma once

// Stores the defaults; returns how many, -1 without a data store.
int PublishUIDefaults();
