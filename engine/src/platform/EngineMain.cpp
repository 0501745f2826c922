#include "platform/EngineMain.h"

#include <algorithm>

#include "console/ee/Kernel.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/PS2System.h"

namespace {

constexpr int kMainThreadPriority = 2;

ApplicationFactory s_factory = nullptr;
Application* s_application = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Application

Application::Application() : listeners_(kListenerCategory), active_(1), running_(1), mode_(0) {}

Application::~Application() = default;

void* Application::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void Application::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void Application::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

void Application::Quit() { running_ = 0; }

void Application::Suspend() {
  if (mode_ == 0 || mode_ == 1) active_ = 0;
  for (Listener listener : listeners_) listener(1);
}

void Application::Resume() {
  active_ = 1;
  for (Listener listener : listeners_) listener(0);
}

void Application::AddListener(Listener listener) { listeners_.push_back(listener); }

void Application::RemoveListener(Listener listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

// ---------------------------------------------------------------------------
// The application pointer

void SetApplicationFactory(ApplicationFactory factory) { s_factory = factory; }

Application* GetApplication() { return s_application; }

void CreateApplication() {
  if (!s_application && s_factory) s_application = s_factory();
}

void DestroyApplication() {
  delete s_application;
  s_application = nullptr;
}

// ---------------------------------------------------------------------------

int EngineMain(int argc, char** argv) {
  // The log file, once the settings name it, begins with the start-up lines.
  vrk::GetDebugOutput()->KeepTextForLogFile();
  ChangeThreadPriority(GetThreadId(), kMainThreadPriority);
  CreatePS2System();
  PS2System* system = GetPS2System();
  if (system) {
    system->Boot(argc, argv);
    system->LoadControllerModules();
  }

  CreateApplication();
  if (Application* app = GetApplication()) app->Run();
  DestroyApplication();

  PS2System::ShutdownControllerLibrary();
  PS2System::ShutdownDiscLibrary();
  DestroyPS2System();

  if (!g_pendingExec.IsEmpty()) ExecPendingProgram(g_pendingExec);
  return 0;
}
