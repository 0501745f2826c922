// The sound types the sound manager registers at start-up ("dummy",
// "effect", "music", "scripted"), the resource types of sound data it owns ("sample",
// "musicbnk") and the music system's start-up and shutdown.
#pragma once

namespace vrk {

class SoundManager;

// Registers the sound types with the manager and creates the "sample"
// resource type.
void RegisterSoundTypes(SoundManager& manager);
// Deletes the resource types of sound data (the manager's destruction);
// samples still held elsewhere live on outside the type's map.
void DestroySoundResourceTypes();

}  // namespace vrk
