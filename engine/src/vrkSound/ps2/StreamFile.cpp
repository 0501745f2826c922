#include "vrkSound/ps2/StreamFile.h"

#include <new>

#include "audiodrv/SoundProtocol.h"
#include "console/core/Console.h"
#include "platform/Archive.h"
#include "platform/AsyncFile.h"
#include "platform/FileServer.h"
#include "platform/FileSystem.h"
#include "platform/StreamManager.h"
#include "vrkSound/ps2/SoundDriverLink.h"

namespace vrk {
namespace {

// N elements of T in static storage with a use flag each; an element is
// found again by its index in the storage, never from outside data.
template <class T, int32_t N>
class PoolStaticMem {
 public:
  void* Take() {
    for (int32_t i = 0; i < N; ++i) {
      if (!used_[i]) {
        used_[i] = true;
        return storage_ + static_cast<size_t>(i) * sizeof(T);
      }
    }
    return nullptr;
  }
  // Destroys the element and gives its storage back.
  void Destroy(T* element) {
    const int32_t index = IndexOf(element);
    if (index < 0) return;
    element->~T();
    used_[index] = false;
  }
  int32_t InUse() const {
    int32_t n = 0;
    for (bool u : used_) n += u ? 1 : 0;
    return n;
  }

 private:
  int32_t IndexOf(const T* element) const {
    const auto* p = reinterpret_cast<const uint8_t*>(element);
    if (p < storage_ || p >= storage_ + sizeof storage_) return -1;
    const size_t offset = static_cast<size_t>(p - storage_);
    if (offset % sizeof(T) != 0 || !used_[offset / sizeof(T)]) return -1;
    return static_cast<int32_t>(offset / sizeof(T));
  }

  alignas(T) uint8_t storage_[sizeof(T) * N];
  bool used_[N] = {};
};

PoolStaticMem<AudioFile, kAudioFiles> g_filePool;
PoolStaticMem<AudioFileReq, kAudioFileRequests> g_requestPool;
uint32_t g_requestIds = 0;

List<AudioFile*>& OpenFiles() {
  static List<AudioFile*> files;
  return files;
}
List<AudioFile*>& ClosingFiles() {
  static List<AudioFile*> files;
  return files;
}
List<AudioFileReq*>& CancelledRequests() {
  static List<AudioFileReq*> requests;
  return requests;
}
List<AudioFileReq*>& HeaderWaiters() {
  static List<AudioFileReq*> requests;
  return requests;
}

// The open-file walk of UpdateAudioFiles; Close moves it past a file it
// removes. Outside the walk it rests at the end.
List<AudioFile*>::iterator& WalkPosition() {
  static List<AudioFile*>::iterator walk = OpenFiles().end();
  return walk;
}

void DestroyRequest(AudioFileReq* request) { g_requestPool.Destroy(request); }

// One pass over the parked requests: the ones the file server is done with
// go.
void ProcessCancelledRequests() {
  List<AudioFileReq*>& parked = CancelledRequests();
  for (auto it = parked.begin(); it != parked.end();) {
    AudioFileReq* request = *it;
    if (request->Update()) {
      ++it;
    } else {
      it = parked.erase(it);
      DestroyRequest(request);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// AudioFileReq

AudioFileReq::AudioFileReq(AudioFile* owner, int32_t offset, int32_t size, AudioFileCallback callback, void* user)
    : size_(size), offset_(offset), callback_(callback), user_(user), owner_(owner), id_(static_cast<int32_t>(g_requestIds++)),
      wantHeader_(owner->wantHeader_) {
  fileRequest_ = owner->file_->Read(offset, size, kIopBufferDestination);
  m_status = fileRequest_ == nullptr ? READ_FAIL : READ_PENDING;
}

uint32_t AudioFileReq::IopBuffer() const {
  auto* remote = dynamic_cast<RemoteRequest*>(fileRequest_);
  FileServerClient* client = GetFileServerClient();
  return remote != nullptr && client != nullptr ? static_cast<uint32_t>(client->GetIopBuffer(remote)) : 0u;
}

void AudioFileReq::Call(const uint8_t* header, uint32_t buffer) {
  callbackCalled_ = 1;
  if (callback_ != nullptr) callback_(header, buffer, size_, user_);
}

bool AudioFileReq::Update() {
  switch (m_status) {
    case READ_PENDING: {
      const int32_t state = fileRequest_->GetState();
      if (state == AsyncRequest::kDone) {
        const uint32_t buffer = IopBuffer();
        if (wantHeader_ == 0) {
          m_status = READ_COMPLETE;
          Call(nullptr, buffer);
        } else {
          HeaderWaiters().push_back(this);
          m_status = READ_WAITINGFORHEADER;
          uint8_t message[audiodrv::IopMemRead::kSize];
          audiodrv::IopMemRead{static_cast<uint32_t>(id_), kStreamHeaderFetch, buffer}.Encode(message);
          GetSoundLink().PostMessage(audiodrv::SNDMSG_READIOPMEM, message, sizeof message);
        }
      } else if (state == AsyncRequest::kFailed) {
        m_status = READ_FAIL;
        Call(nullptr, 0);
      }
      break;
    }
    case CANCEL_PENDING:
      if (fileRequest_->GetState() != AsyncRequest::kBusy) m_status = CANCEL_COMPLETE;
      break;
    default:
      break;
  }
  return IsBusy();
}

void AudioFileReq::Cancel() {
  HeaderWaiters().remove(this);  // a header that still arrives finds no request
  if (fileRequest_ != nullptr) {
    fileRequest_->Cancel();
    m_status = CANCEL_PENDING;
  } else {
    m_status = CANCEL_COMPLETE;
  }
}

void AudioFileReq::CompleteHeader(const uint8_t* header) {
  AudioFile* file = owner_;
  file->busy_ = 1;
  Call(header, IopBuffer());
  file->busy_ = 0;
  m_status = READ_COMPLETE;
  HeaderWaiters().remove(this);
  if (file->cancelRequested_ != 0) AudioFile::CancelAll(file);
}

AudioFileReq::~AudioFileReq() {
  HeaderWaiters().remove(this);
  Cancel();
  while (Update()) console::SpinHook();
  const uint32_t buffer = IopBuffer();
  if (fileRequest_ != nullptr) fileRequest_->Wait();
  fileRequest_ = nullptr;
  if (callbackCalled_ == 0) {
    Call(nullptr, 0);
    if (buffer != 0) FreeStreamIopBuffer(buffer);
  }
  owner_ = nullptr;
}

// ---------------------------------------------------------------------------
// AudioFile

AudioFile::AudioFile(AsyncFile* file) : file_(file) {}

AudioFile::~AudioFile() {
  CancelAll(this);
  if (file_ != nullptr) file_->Close();
  file_ = nullptr;
}

AudioFile* AudioFile::Open(const char* path) {
  if (path == nullptr) return nullptr;
  AsyncFile* file = nullptr;
  StreamManager* streams = GetStreamManager();
  Archive* archive = streams != nullptr ? streams->GetArchive() : nullptr;
  if (archive != nullptr) {
    file = archive->OpenEntry(path, Archive::KindTag("strstrem"));
  } else if (FileVolume* volume = FileSystemBase::GetCurrentVolume()) {
    file = volume->OpenAsync(path, kOpenRead);
    if (file != nullptr) {
      int32_t state;
      while ((state = file->GetOpenState()) == AsyncFile::kOpening) console::SpinHook();
      if (state == AsyncFile::kOpenFailed) {
        file->Close();
        file = nullptr;
      }
    }
  }
  if (file == nullptr) return nullptr;
  void* storage = g_filePool.Take();
  if (storage == nullptr) {
    file->Close();
    return nullptr;
  }
  auto* audio = new (storage) AudioFile(file);
  OpenFiles().push_back(audio);
  return audio;
}

int32_t AudioFile::GetSize(AudioFile* file) { return file->file_->WaitOpen(); }

bool AudioFile::Read(AudioFile* file, int32_t offset, int32_t size, AudioFileCallback callback, void* user) {
  void* storage = g_requestPool.Take();
  if (storage == nullptr) return false;
  auto* request = new (storage) AudioFileReq(file, offset, size, callback, user);
  if (request->GetStatus() == AudioFileReq::READ_FAIL) {
    DestroyRequest(request);  // its callback runs without data
    return false;
  }
  file->requests_.push_back(request);
  return true;
}

void AudioFile::CancelAll(AudioFile* file) {
  if (file->busy_ != 0) {
    file->cancelRequested_ = 1;
    return;
  }
  file->cancelRequested_ = 0;
  while (!file->requests_.empty()) {
    AudioFileReq* request = file->requests_.front();
    file->requests_.pop_front();
    request->Cancel();
    if (request->Update()) CancelledRequests().push_back(request);
    else DestroyRequest(request);
  }
}

void AudioFile::Drain() {
  busy_ = 1;
  while (!requests_.empty()) {
    AudioFileReq* request = requests_.front();
    if (request->Update() || cancelRequested_ != 0) break;
    if (request->GetStatus() == AudioFileReq::READ_COMPLETE) wantHeader_ = 0;
    requests_.pop_front();
    DestroyRequest(request);
  }
  busy_ = 0;
  if (cancelRequested_ != 0) CancelAll(this);
}

void AudioFile::Close(AudioFile* file) {
  if (file == nullptr || file->closing_ != 0) return;
  file->closing_ = 1;
  List<AudioFile*>& open = OpenFiles();
  List<AudioFile*>::iterator& walk = WalkPosition();
  if (walk != open.end() && *walk == file) ++walk;
  open.remove(file);
  CancelAll(file);
  ClosingFiles().push_back(file);
}

// ---------------------------------------------------------------------------
// The frame step and the driver's replies.

void UpdateAudioFiles() {
  List<AudioFile*>& open = OpenFiles();
  List<AudioFile*>::iterator& walk = WalkPosition();
  for (walk = open.begin(); walk != open.end();) {
    AudioFile* file = *walk;
    ++walk;
    if (!file->IsClosing()) file->Drain();
  }
  walk = open.end();

  List<AudioFile*>& closing = ClosingFiles();
  while (!closing.empty()) {
    AudioFile* file = closing.front();
    closing.pop_front();
    g_filePool.Destroy(file);
  }
  ProcessCancelledRequests();
}

void FlushCancelledRequests() {
  while (!CancelledRequests().empty()) {
    ProcessCancelledRequests();
    if (!CancelledRequests().empty()) console::SpinHook();
  }
}

void CompleteHeaderRequest(uint32_t tag, const uint8_t* header, uint32_t bytes) {
  if (bytes < kStreamHeaderFetch) return;
  for (AudioFileReq* request : HeaderWaiters()) {
    if (static_cast<uint32_t>(request->GetId()) == tag) {
      request->CompleteHeader(header);
      return;
    }
  }
}

void FreeStreamIopBuffer(uint32_t address) {
  if (FileServerClient* client = GetFileServerClient()) client->FreeIopBuffer(static_cast<int32_t>(address));
}

int32_t AudioFilesInUse() { return g_filePool.InUse(); }
int32_t AudioFileRequestsInUse() { return g_requestPool.InUse(); }
int32_t ParkedAudioFileRequests() { return static_cast<int32_t>(CancelledRequests().size()); }

}  // namespace vrk
