// Stream files: an open file with a first-in first-out queue of reads into
// IOP buffers that the file server picks. The first read of a file also
// fetches the stream header from its IOP buffer through the sound driver
// (a read of IOP memory answered with the bytes). Cancelled requests are
// parked until the file server has finished with them, and closed files are
// destroyed at the next update, so cancelling and closing are safe while
// reads are in flight. Everything runs on the EE main thread.
//
// Callback contract: called exactly once per request, with the 40 header
// bytes (only for a request that fetched the header), the IOP address of the
// data (0 when the read failed or was cancelled), the request's size and its
// user pointer. A non-zero buffer belongs to the callee, who gives it back
// with FreeStreamIopBuffer (directly or once the driver has copied it).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"

class AsyncFile;
class AsyncRequest;

namespace vrk {

inline constexpr int32_t kAudioFiles = 8;
inline constexpr int32_t kAudioFileRequests = 24;
inline constexpr uint32_t kStreamHeaderFetch = 40;

using AudioFileCallback = void (*)(const uint8_t* header, uint32_t buffer, int32_t size, void* user);

class AudioFile;

class AudioFileReq {
 public:
  enum Status : int32_t {
    READ_PENDING = 0,
    READ_COMPLETE = 1,
    READ_WAITINGFORHEADER = 2,
    READ_FAIL = 3,
    CANCEL_PENDING = 4,
    CANCEL_COMPLETE = 5,
  };

  AudioFileReq(AudioFile* owner, int32_t offset, int32_t size, AudioFileCallback callback, void* user);
  // Cancels and waits until the file server is done with the read; calls
  // the callback without data when it has not run yet, returning an IOP
  // buffer the server had already filled.
  ~AudioFileReq();
  AudioFileReq(const AudioFileReq&) = delete;
  AudioFileReq& operator=(const AudioFileReq&) = delete;

  // Steps the request; true while busy (pending, waiting for its header or
  // cancel pending).
  bool Update();
  // Drops the read: cancel pending while the file server holds it.
  void Cancel();
  // The driver's answer with the header bytes.
  void CompleteHeader(const uint8_t* header);

  int32_t GetStatus() const { return m_status; }
  int32_t GetId() const { return id_; }
  AudioFile* GetOwner() const { return owner_; }
  bool IsBusy() const { return m_status == READ_PENDING || m_status == READ_WAITINGFORHEADER || m_status == CANCEL_PENDING; }

 private:
  uint32_t IopBuffer() const;
  void Call(const uint8_t* header, uint32_t buffer);

  int32_t m_status = READ_FAIL;
  int32_t size_ = 0;
  int32_t offset_ = 0;
  AsyncRequest* fileRequest_ = nullptr;
  AudioFileCallback callback_ = nullptr;
  uint8_t callbackCalled_ = 0;
  void* user_ = nullptr;
  AudioFile* owner_ = nullptr;
  int32_t id_ = -1;
  uint8_t wantHeader_ = 1;
};

class AudioFile {
 public:
  // An open stream file: the archive's "strstrem" entry of that path when an
  // archive is mounted, otherwise the path on the current volume. Null when
  // there is no such file, its open failed, or all 8 files are open.
  static AudioFile* Open(const char* path);
  // Cancels the file's reads and destroys it at the next UpdateAudioFiles.
  static void Close(AudioFile* file);
  // The file size in bytes, once the open has completed.
  static int32_t GetSize(AudioFile* file);
  // Queues a read of size bytes at offset into an IOP buffer; false when no
  // request is left or the file server could not take it (its callback has
  // then run without data).
  static bool Read(AudioFile* file, int32_t offset, int32_t size, AudioFileCallback callback, void* user);
  static void CancelAll(AudioFile* file);

  explicit AudioFile(AsyncFile* file);
  virtual ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Retires finished requests from the front of the queue, in order.
  void Drain();

  bool WantsHeader() const { return wantHeader_ != 0; }
  bool IsClosing() const { return closing_ != 0; }
  int32_t QueuedRequests() const { return static_cast<int32_t>(requests_.size()); }

 private:
  friend class AudioFileReq;
  friend void CompleteHeaderRequest(uint32_t tag, const uint8_t* header, uint32_t bytes);

  AsyncFile* file_;
  List<AudioFileReq*> requests_;
  uint8_t busy_ = 0;
  uint8_t cancelRequested_ = 0;
  uint8_t wantHeader_ = 1;
  uint8_t closing_ = 0;
};

// Once a frame (the sound manager's update): drains the open files, destroys
// the closed ones and retires parked requests the file server has finished.
void UpdateAudioFiles();
// Waits until no parked request is left (the sound manager's destructor).
void FlushCancelledRequests();
// The driver's reply with a header: the waiting request with that id, if
// any, completes.
void CompleteHeaderRequest(uint32_t tag, const uint8_t* header, uint32_t bytes);
// Gives an IOP buffer back to the file server (after the driver has copied
// it, or unused).
void FreeStreamIopBuffer(uint32_t address);

// Requests and files in use, for checks.
int32_t AudioFilesInUse();
int32_t AudioFileRequestsInUse();
int32_t ParkedAudioFileRequests();

}  // namespace vrk
