#include "platform/PS2Pad.h"

#include <cmath>
#include <cstring>

#include "console/pad/Pad2.h"
#include "foundation/Alloc.h"
#include "foundation/SystemHeap.h"
#include "platform/IopModules.h"
#include "platform/PS2System.h"

// ---- the input objects' allocation ----

void* InputHeapObject::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void InputHeapObject::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

// ---- PS2PadPort ----

PS2PadPort::PS2PadPort(int32_t port) : port_(port) {
  vrk::Alloc::EnsureInit();
  buffer_ = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(kBufferAlignment, kBufferSize));
  if (buffer_) std::memset(buffer_, 0, kBufferSize);
}

PS2PadPort::~PS2PadPort() {
  Close();
  if (buffer_) vrk::Alloc::s_systemHeap->Free(buffer_);
}

void PS2PadPort::Open() {
  if (IsOpen()) return;
  const scePad2SocketParam param{2, port_, 0, 0, 0};
  socket_ = scePad2CreateSocket(&param, buffer_);
  if (socket_ >= 0) flags_ |= kOpen;
}

void PS2PadPort::Close() {
  if (socket_ >= 0) scePad2DeleteSocket(socket_);
  socket_ = -1;
  flags_ = 0;
}

bool PS2PadPort::ReportsChannel(int channel) const {
  return channel >= 0 && channel < 32 && ((profile_[channel / 8] >> (channel % 8)) & 1) != 0;
}

void PS2PadPort::UpdateState(bool smallMotor, float bigMotor) {
  if (!IsOpen()) return;
  const int32_t before = flags_;
  const int state = scePad2GetState(socket_);
  flags_ &= ~(kNoLink | kError | kStable);
  if (state == scePad2StateStable) flags_ |= kStable;
  else flags_ |= state == scePad2StateNoLink ? kNoLink : kError;
  const bool changed = flags_ != before;
  if (IsStable()) {
    if (changed && scePad2GetButtonProfile(socket_, profile_) <= 0) std::memset(profile_, 0, sizeof profile_);
    // The level is held to 0 ... 1 before it becomes a byte.
    const float level = bigMotor > 0.0f ? (bigMotor < 1.0f ? bigMotor : 1.0f) : 0.0f;
    const uint8_t act[2] = {static_cast<uint8_t>(smallMotor ? 1 : 0), static_cast<uint8_t>(level * 255.0f)};
    if (std::memcmp(act, actuator_, sizeof act) != 0) {
      std::memcpy(actuator_, act, sizeof act);
      scePad2SetActDirect(socket_, actuator_);
    }
  } else if (changed) {
    std::memset(profile_, 0, sizeof profile_);
    std::memset(actuator_, 0, sizeof actuator_);
  }
}

bool PS2PadPort::Read(uint8_t* data) { return IsOpen() && scePad2Read(socket_, data) > 0; }

// ---- PS2Pad ----

const int PS2Pad::kDigitalChannel[kNumButtons] = {4, 6, 7, 5, 12, 14, 13, 15, 10, 8, 11, 9, 3, 0, 1, 2};
const int PS2Pad::kPressureChannel[kNumButtons] = {22, 23, 21, 20, 24, 26, 25, 27, 28, 30, 29, 31,
                                                   -1, -1, -1, -1};

PS2Pad::PS2Pad(PS2PadPort* port) : port_(port) {}

void PS2Pad::StickAxes(int x, int y, float* outX, float* outY) {
  const float cx = static_cast<float>(x - 128);
  const float cy = static_cast<float>(y - 128);
  const float r = std::sqrt(cx * cx + cy * cy);
  float m = (r - kDeadZone) * kDeflectionScale;
  if (m <= 1.1920929e-7f) {
    *outX = *outY = 0.0f;
    return;
  }
  if (m > 1.0f) m = 1.0f;
  *outX = cx * m / r;
  *outY = cy * m / r;
}

void PS2Pad::Update() {
  port_->UpdateState(smallMotor_, bigMotor_);
  connected_ = false;
  if (port_->IsStable() && port_->Read(data_)) {
    const uint8_t* profile = port_->GetProfile();
    connected_ = (profile[2] & 0x0F) == 0x0F;
  }
  if (connected_) {
    StickAxes(data_[18], data_[19], &axes_[0], &axes_[1]);
    StickAxes(data_[16], data_[17], &axes_[2], &axes_[3]);
  } else {
    for (float& a : axes_) a = 0.0f;
  }
  for (int i = 0; i < kNumButtons; ++i) {
    previous_[i] = down_[i];
    down_[i] = connected_ && data_[kDigitalChannel[i]] != 0;
    changed_[i] = down_[i] != previous_[i];
    if (!connected_) {
      pressures_[i] = 0.0f;
    } else if (kPressureChannel[i] >= 0 && port_->ReportsChannel(kPressureChannel[i])) {
      pressures_[i] = static_cast<float>(data_[kPressureChannel[i]]) / 255.0f;
    } else {
      pressures_[i] = down_[i] ? 1.0f : 0.0f;
    }
  }
}

void PS2Pad::SetSmallMotor(int index, bool on) {
  if (index == 0) smallMotor_ = on;
}

void PS2Pad::SetBigMotor(int index, float level) {
  if (index == 0) bigMotor_ = level;
}

bool PS2Pad::IsAnyButtonDown() {
  for (bool d : down_)
    if (d) return true;
  return false;
}

bool PS2Pad::IsAnyInput() {
  if (IsAnyButtonDown()) return true;
  for (float a : axes_)
    if (a > kInputThreshold) return true;
  return false;
}

// ---- PS2PadSystem ----

namespace {

const char* DriverFile(int32_t mode) { return mode == 0 ? "DS2U_S1.IRX" : "DS2U_D.IRX"; }
const char* DriverName(int32_t mode) { return mode == 0 ? "ds2u_s1" : "ds2u_d"; }

}  // namespace

PS2PadSystem::PS2PadSystem(int32_t mode) : mode_(mode) {
  if (PS2System* system = GetPS2System())
    LoadIopModule(system->GetModuleDevice(), system->GetModuleDirectory(), DriverFile(mode), 0, nullptr);
  scePad2Init(0);
  port0_ = new (kCategory) PS2PadPort(0);
  if (port0_) port0_->Open();
  pad0_ = port0_ ? new (kCategory) PS2Pad(port0_) : nullptr;
  if (mode == 1) {
    port1_ = new (kCategory) PS2PadPort(1);
    if (port1_) port1_->Open();
    pad1_ = port1_ ? new (kCategory) PS2Pad(port1_) : nullptr;
  }
}

PS2PadSystem::~PS2PadSystem() {
  delete pad1_;
  delete port1_;
  delete pad0_;
  delete port0_;
  scePad2End();
  UnloadIopModule(DriverName(mode_));
}

void PS2PadSystem::Update() {
  if (pad0_) pad0_->Update();
  if (pad1_) pad1_->Update();
}

PS2Pad* PS2PadSystem::GetPad(int index) const { return index == 0 ? pad0_ : index == 1 ? pad1_ : nullptr; }
