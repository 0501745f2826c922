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
  // What an earlier Prepare pinned is let go first, so pins never pile up.
  resources_.Clear();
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
    ReportError("cinematic \"%s\": the header is cut short\n", name);
    return false;
  }
  // Each track takes at least its kind.
  if (!cinread::Fits(input, count, 2)) {
    ReportError("cinematic \"%s\": %u tracks claimed, more than the data holds\n", name, count);
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t kind = 0;
    if (!cinread::U16(input, kind)) {
      ReportError("cinematic \"%s\": track %u is cut short\n", name, i);
      return false;
    }
    // A kind we do not know has no body: it makes no track, and the next
    // kind follows at once.
    CinematicTrack* track = CreateTrack(kind);
    if (track == nullptr) continue;
    if (!track->ReadBody(input)) {
      ReportError("cinematic \"%s\": track %u holds bad data; reading stops\n", name, i);
      delete track;
      return false;
    }
    if (!cinematic.AddTrack(track)) {
      ReportError("cinematic \"%s\": no memory for track %u\n", name, i);
      return false;
    }
  }
  return true;
}

}  // namespace vrk
