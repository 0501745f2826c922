// The sound types the sound manager registers at start-up ("dummy",
// "effect") and the resource types of sound data it owns ("sample").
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
