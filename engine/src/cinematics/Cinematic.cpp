#include "cinematics/Cinematic.h"

#include "cinematics/CommandTrack.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"

namespace vrk {

Cinematic::Cinematic(const Symbol& name) : name_(name) { Matrix::SetIdentity(origin); }

Cinematic::~Cinematic() {
  for (CinematicTrack* track : tracks_) delete track;
  tracks_.Clear();
  resources_.Clear();
}

bool Cinematic::AddTrack(CinematicTrack* track) {
  if (track == nullptr) return false;
  const int32_t before = tracks_.GetCount();
  if (tracks_.Add(track) == before) {
    delete track;
    return false;
  }
  return true;
}

int32_t Cinematic::FindTrackIndex(const Symbol& name) const {
  if (name.IsEmpty()) return -1;
  for (int32_t i = 0; i < GetTrackCount(); ++i) {
    if (GetTrack(i)->GetName() == name) return i;
  }
  return -1;
}

CinematicActorTrack* Cinematic::FindActorTrack(const Symbol& name) const {
  const int32_t i = FindTrackIndex(name);
  return i < 0 ? nullptr : GetTrack(i)->AsActorTrack();
}

CinematicCommandTrack* Cinematic::GetCommandTrack() const {
  for (CinematicTrack* track : tracks_) {
    if (CinematicCommandTrack* command = track->AsCommandTrack()) return command;
  }
  return nullptr;
}

void Cinematic::Prepare() {
  for (CinematicTrack* track : tracks_) track->Prepare(resources_);
}

namespace {

CinematicTrack* CreateTrack(uint16_t kind) {
  switch (kind) {
    case CinematicTrack::kDirector:
      return new CinematicDirectorTrack();
    case CinematicTrack::kFov:
      return new CinematicFovTrack();
    case CinematicTrack::kCommand:
      return new CinematicCommandTrack();
    case CinematicTrack::kActor:
      return new CinematicActorTrack();
    default:
      return nullptr;
  }
}

}  // namespace

bool ReadCinematic(ResourceInput& input, Cinematic& cinematic) {
  const char* name = cinematic.GetName().GetText();
  uint16_t count = 0;
  const bool header = cinread::U8(input, cinematic.looping) && cinread::U8(input, cinematic.skippable) &&
                      cinread::U8(input, cinematic.presentationStyle) && cinread::F32(input, cinematic.duration) &&
                      cinread::U16(input, count);
  if (!header) {
    ReportError("cinematic \"%s\": the header is cut short", name);
    return false;
  }
  // Each track takes at least its kind and a count.
  if (!cinread::Fits(input, count, 4)) {
    ReportError("cinematic \"%s\": %u tracks claimed, more than the data holds", name, count);
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t kind = 0;
    if (!cinread::U16(input, kind)) {
      ReportError("cinematic \"%s\": track %u is cut short", name, i);
      return false;
    }
    // Tracks carry no length, so a kind we do not know ends the reading.
    CinematicTrack* track = CreateTrack(kind);
    if (track == nullptr) {
      ReportError("cinematic \"%s\": track %u has unknown kind %u; reading stops", name, i, kind);
      return false;
    }
    if (!track->ReadBody(input)) {
      ReportError("cinematic \"%s\": track %u holds bad data; reading stops", name, i);
      delete track;
      return false;
    }
    if (!cinematic.AddTrack(track)) {
      ReportError("cinematic \"%s\": no memory for track %u", name, i);
      return false;
    }
  }
  return true;
}

}  // namespace vrk
