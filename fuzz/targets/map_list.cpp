// Map-list bodies ("maplist") under a name of the input's: a symbol list,
// then the body; the list is
// then found by name and its maps read.
#include "app/MapList.h"
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"

VX_FUZZ_TARGET(map_list) {
  CreateStreamManager();
  MapList::Create();
  {
    const fuzz::NamedInput named(data, size);
    const vrk::Symbol name(named.name.c_str());
    fuzz::BodyInput body(named.rest, named.restSize);
    vrk::RefPtr<vrk::RefObject> held(MapList::Get()->Read(body.Input(), name));
    if (vrk::RefPtr<MapListEntry> found = FindMapList(MapList::Get(), name)) {
      const vrk::Array<vrk::Symbol>& maps = found->GetMaps();
      for (int i = 0; i < maps.GetCount(); ++i) (void)maps[i].GetText();
    }
  }
  MapList::Destroy();
  DestroyStreamManager();
}
