#include "game/core/ControllerLayout.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "platform/ControllerDevice.h"
#include "platform/TuneData.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kLayoutSize = 24;
constexpr uint32_t kPairSize = 8;
constexpr uint32_t kAxisButtonsSize = 16;

// The record's bytes with their EE address, for following its pointers.
class RecordView {
 public:
  explicit RecordView(const vrk::TuneData& r) : data_(r.GetData()), base_(r.GetDataAddress()), size_(r.GetSize()) {}

  uint32_t Size() const { return size_; }
  int32_t Word(uint32_t offset) const {
    int32_t v;
    std::memcpy(&v, data_ + offset, 4);
    return v;
  }
  // The offset of `count` elements of `size` bytes at EE address `address`,
  // or -1 when they do not lie inside the record. No elements need no place.
  int64_t Place(uint32_t address, int32_t count, uint32_t size) const {
    if (count < 0) return -1;
    if (count == 0) return 0;
    if (address < base_ || address - base_ > size_) return -1;
    const uint32_t offset = address - base_;
    if (static_cast<uint64_t>(count) * size > size_ - offset) return -1;
    return offset;
  }

 private:
  const uint8_t* data_;
  uint32_t base_;
  uint32_t size_;
};

void Report(const char* what) { vrk::ReportError("controller_configuration: %s\n", what); }

// A control the pad has, or -1 (reported when it was not -1 already).
int32_t CheckedControl(int32_t control, int32_t limit) {
  if (control == -1 || (control >= 0 && control < limit)) return control;
  Report("a binding names a control the pad does not have; read as unassigned");
  return -1;
}

bool ReadPairs(const RecordView& v, uint32_t at, int32_t limit, vrk::Array<ControllerBinding>& out) {
  const int32_t count = v.Word(at + 4);
  const int64_t place = v.Place(static_cast<uint32_t>(v.Word(at)), count, kPairSize);
  if (place < 0) return false;
  if (!out.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t e = static_cast<uint32_t>(place) + static_cast<uint32_t>(i) * kPairSize;
    out.Add(ControllerBinding{v.Word(e), CheckedControl(v.Word(e + 4), limit)});
  }
  return true;
}

bool ReadAxisButtons(const RecordView& v, uint32_t at, vrk::Array<ControllerAxisButtons>& out) {
  const int32_t count = v.Word(at + 4);
  const int64_t place = v.Place(static_cast<uint32_t>(v.Word(at)), count, kAxisButtonsSize);
  if (place < 0) return false;
  if (!out.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t e = static_cast<uint32_t>(place) + static_cast<uint32_t>(i) * kAxisButtonsSize;
    out.Add(ControllerAxisButtons{v.Word(e), v.Word(e + 4), CheckedControl(v.Word(e + 8), ControllerDevice::kNumAxes)});
  }
  return true;
}

// The offset of a list's layouts, or -1; count gets the list's length.
int64_t ListPlace(const RecordView& v, ControllerLayoutList list, int32_t& count) {
  count = 0;
  if (v.Size() < kHeaderSize) return -1;
  const uint32_t at = list == kLayoutsVehicle ? 8 : 0;
  count = v.Word(at + 4);
  const int64_t place = v.Place(static_cast<uint32_t>(v.Word(at)), count, kLayoutSize);
  if (place < 0) count = 0;
  return place;
}

int32_t Find(const vrk::Array<ControllerBinding>& list, int32_t id) {
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list[i].id == id) return list[i].control;
  }
  return -1;
}

}  // namespace

int32_t ControllerLayout::FindButton(int32_t id) const { return Find(buttons, id); }
int32_t ControllerLayout::FindStick(int32_t id) const { return Find(sticks, id); }

int32_t CountControllerLayouts(const vrk::TuneData& record, ControllerLayoutList list) {
  int32_t count = 0;
  if (ListPlace(RecordView(record), list, count) < 0) Report("a layout list does not fit the record");
  return count;
}

bool ReadControllerLayout(const vrk::TuneData& record, ControllerLayoutList list, int32_t index,
                          ControllerLayout& out) {
  out.buttons.Clear();
  out.sticks.Clear();
  out.axisButtons.Clear();
  const RecordView v(record);
  int32_t count = 0;
  const int64_t place = ListPlace(v, list, count);
  if (place < 0 || index < 0 || index >= count) {
    Report(place < 0 ? "a layout list does not fit the record" : "no layout of that number");
    return false;
  }
  const uint32_t at = static_cast<uint32_t>(place) + static_cast<uint32_t>(index) * kLayoutSize;
  if (!ReadPairs(v, at, ControllerDevice::kNumButtons, out.buttons) ||
      !ReadPairs(v, at + 8, ControllerDevice::kNumAxes, out.sticks) || !ReadAxisButtons(v, at + 16, out.axisButtons)) {
    Report("a binding list does not fit the record; layout dropped");
    out.buttons.Clear();
    out.sticks.Clear();
    out.axisButtons.Clear();
    return false;
  }
  return true;
}
