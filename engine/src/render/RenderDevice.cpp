#include "render/RenderDevice.h"

#include "console/ee/Kernel.h"
#include "foundation/Alloc.h"

namespace {

constexpr int kVBlankStartCause = 2;

PS2RenderDevice* s_device = nullptr;
// VBlank starts seen by the handler; read on the main thread.
volatile uint32_t s_vblanks = 0;
int s_sema = -1;

}  // namespace

int PS2RenderDevice::OnVBlankStart(int) {
  s_vblanks = s_vblanks + 1;
  if (s_sema >= 0) iSignalSema(s_sema);
  return -1;  // the other handlers of the chain run too
}

void* PS2RenderDevice::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void PS2RenderDevice::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void PS2RenderDevice::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

PS2RenderDevice::PS2RenderDevice(int32_t mode, uint32_t bufferSize) : mode_(mode), bufferSize_(bufferSize) {
  SemaParam sema{};
  sema.initCount = 0;
  sema.maxCount = 1;
  vblankSema_ = CreateSema(&sema);
  s_sema = vblankSema_;
  lastShownVBlank_ = s_vblanks;
  vblankHandler_ = AddIntcHandler(kVBlankStartCause, &PS2RenderDevice::OnVBlankStart, 0);
  EnableIntc(kVBlankStartCause);
}

PS2RenderDevice::~PS2RenderDevice() {
  if (vblankHandler_ > 0) RemoveIntcHandler(kVBlankStartCause, vblankHandler_);
  s_sema = -1;
  if (vblankSema_ >= 0) DeleteSema(vblankSema_);
}

void PS2RenderDevice::SetupOption(float a, float b, float c) {
  options_[0] = a;
  options_[1] = b;
  options_[2] = c;
}

void PS2RenderDevice::BeginFrame(float) { inFrame_ = true; }

void PS2RenderDevice::FlushDrawLists() {}

void PS2RenderDevice::DrawTexturedQuad(const void* texture, float, float, float, float, uint32_t) {
  if (texture && inFrame_) ++quadsDrawn_;
}

void PS2RenderDevice::WaitForFrameInterval() {
  while (static_cast<uint32_t>(s_vblanks - lastShownVBlank_) < static_cast<uint32_t>(interval_)) {
    WaitSema(vblankSema_);
  }
  lastShownVBlank_ = s_vblanks;
  ++framesShown_;
}

void PS2RenderDevice::EndFrame() {
  if (!inFrame_) return;
  inFrame_ = false;
  WaitForFrameInterval();
}

void PS2RenderDevice::PresentBlankFrames() {
  inFrame_ = false;
  WaitForFrameInterval();
}

PS2RenderDevice* CreateRenderDevice(int32_t mode, uint32_t bufferSize) {
  if (!s_device) s_device = new (PS2RenderDevice::kCategory) PS2RenderDevice(mode, bufferSize);
  return s_device;
}

PS2RenderDevice* GetRenderDevice() { return s_device; }

void DestroyRenderDevice() {
  delete s_device;
  s_device = nullptr;
}

vrk::String ExpandTextEscapes(const vrk::String& text) { return text; }
