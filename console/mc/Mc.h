// The memory-card library (EE side), at global scope under the console's
// names. Each port's card is a host folder, <--mc folder>/<port> ("mc/0",
// "mc/1"), holding the card's directory tree; a missing folder is an empty
// port. The card holds 8 MB; its free space counts 1 KB clusters as the card's
// file system does.
//
// One call at a time, as on the console: a call starts the operation and
// returns 0 when accepted (nonzero when refused: another call is still
// unsynced, or the library is not initialised); sceMcSync then gives its
// result. Host file I/O completes within the call, so the first poll already
// reports it finished.
//
// Writes are durable: a file opened for writing collects its writes in a
// hidden temporary file beside it, and sceMcFlush and sceMcClose commit it
// (flush to the disk, rename over the old file, flush the folder) before they
// report success. A process that dies at any point leaves the old file or
// the new one whole, and a reader sees one or the other, never a mix.
//
// A card that leaves its port (or another card in its place), once any call
// finds it so, releases every file open on it: writes not yet committed are
// dropped, the files are no longer in use, and their descriptors answer
// sceMcResNoCard until they are closed. sceMcEnd does the same to every file
// still open.
//
// A descriptor number is never handed out twice (short of 2^28 opens): a
// number kept after its file was closed or released names no other file, and
// a call on it answers sceMcResDeniedPermit (or sceMcResNoCard, above).
//
// Card paths are relative to the card's root, '/'-separated, each name at most
// 31 bytes. Paths that could leave the card (absolute paths, ".", "..", or any
// name beginning with '.', which the host folder keeps for the library's own
// files) or names with wildcards where a single entry is meant are refused
// with sceMcResNoEntry.
#pragma once
#include <cstdint>

// Card types (sceMcGetInfo).
inline constexpr int sceMcTypeNoCard = 0;
inline constexpr int sceMcTypePS1 = 1;
inline constexpr int sceMcTypePS2 = 2;

// Operation results.
inline constexpr int sceMcResSucceed = 0;
inline constexpr int sceMcResChangedCard = -1;  // sceMcGetInfo: another card, formatted
inline constexpr int sceMcResNoFormat = -2;     // an unformatted card (sceMcGetInfo: another card)
inline constexpr int sceMcResFullDevice = -3;   // no room left on the card
inline constexpr int sceMcResNoEntry = -4;      // no such file or folder, a bad name, or a name taken
inline constexpr int sceMcResDeniedPermit = -5; // not open in that mode, a bad seek, a file in use
inline constexpr int sceMcResNotEmpty = -6;     // delete of a folder that has entries
inline constexpr int sceMcResUpLimitHandle = -7;  // every descriptor is in use
inline constexpr int sceMcResFailIo = -9;       // the host folder failed to read or write
inline constexpr int sceMcResNoCard = -10;      // no card in the port (or the card went away)

// What a call returns when it is refused (0 when accepted).
inline constexpr int sceMcCallBusy = -1;     // the previous call has not been synced yet
inline constexpr int sceMcCallNotInit = -2;  // sceMcInit has not succeeded

// sceMcSync results.
inline constexpr int sceMcExecIdle = -1;   // no call to sync
inline constexpr int sceMcExecRun = 0;     // still running (poll mode only)
inline constexpr int sceMcExecFinish = 1;  // finished: *result holds its result

// sceMcSync modes.
inline constexpr int sceMcSyncWait = 0;
inline constexpr int sceMcSyncPoll = 1;

// Function numbers reported by sceMcSync.
inline constexpr int sceMcFuncGetInfo = 1;
inline constexpr int sceMcFuncOpen = 2;
inline constexpr int sceMcFuncClose = 3;
inline constexpr int sceMcFuncSeek = 4;
inline constexpr int sceMcFuncRead = 5;
inline constexpr int sceMcFuncWrite = 6;
inline constexpr int sceMcFuncFlush = 10;
inline constexpr int sceMcFuncMkdir = 11;
inline constexpr int sceMcFuncGetDir = 13;
inline constexpr int sceMcFuncDelete = 15;
inline constexpr int sceMcFuncFormat = 16;
inline constexpr int sceMcFuncUnformat = 17;

// Entry attributes (sceMcTblGetDir::attrFile).
inline constexpr uint16_t sceMcFileAttrReadable = 0x0001;
inline constexpr uint16_t sceMcFileAttrWriteable = 0x0002;
inline constexpr uint16_t sceMcFileAttrExecutable = 0x0004;
inline constexpr uint16_t sceMcFileAttrFile = 0x0010;
inline constexpr uint16_t sceMcFileAttrSubdir = 0x0020;
inline constexpr uint16_t sceMcFileAttrClosed = 0x0080;
inline constexpr uint16_t sceMcFileAttrExists = 0x8000;

// Open flags are the file calls' (console/sif/FileIo.h): SCE_RDONLY,
// SCE_WRONLY, SCE_RDWR, SCE_CREAT, SCE_TRUNC. Without SCE_TRUNC an existing
// file keeps its contents, as on the card.

// The card's clock: Japan time (UTC+9), binary fields.
struct sceMcStDateTime {
  uint8_t resv2;
  uint8_t sec;
  uint8_t min;
  uint8_t hour;
  uint8_t day;
  uint8_t month;  // 1-12
  uint16_t year;
};
static_assert(sizeof(sceMcStDateTime) == 8);

// One entry of a directory listing, as the card's table holds it.
struct sceMcTblGetDir {
  sceMcStDateTime create;   // bytes 0-7
  sceMcStDateTime modify;   // bytes 8-15
  uint32_t fileSizeByte;    // bytes 16-19
  uint16_t attrFile;        // bytes 20-21
  uint16_t reserve1;
  uint32_t reserve2;
  uint32_t pdaAplNo;
  unsigned char entryName[32];  // bytes 32-63, NUL-terminated
};
static_assert(sizeof(sceMcTblGetDir) == 64);

// 0 when the library could bind to the card server (module "mcserv" loaded),
// negative otherwise. A server loaded since the last bind has seen no card:
// sceMcGetInfo reports each card in a slot as a new one. sceMcEnd releases every open descriptor (uncommitted
// writes are lost; committed files stay; each answers sceMcResNoCard until
// it is closed) and ends the library.
int sceMcInit();
int sceMcEnd();

// The card in the port (slot 0): its type, free space in KB and whether it is
// formatted (1) or not (0). Result: 0 the same card as at the last call,
// sceMcResChangedCard another formatted card, sceMcResNoFormat another
// unformatted card, sceMcResNoCard none.
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format);
// Result: the descriptor (>= 0) or an error.
int sceMcOpen(int port, int slot, const char* name, int mode);
int sceMcClose(int fd);
// Result: the new position. whence: 0 start, 1 current, 2 end.
int sceMcSeek(int fd, int offset, int whence);
// Result: the bytes moved.
int sceMcRead(int fd, void* buffer, int size);
int sceMcWrite(int fd, const void* buffer, int size);
int sceMcFlush(int fd);
int sceMcMkdir(int port, int slot, const char* name);
// Lists the entries matching name ("DIR/PATTERN", '*' and '?' wildcards in
// the last part) into table, at most maxEntries. Mode 0 starts a listing;
// any other mode goes on with the listing started last. Result: the entries
// written. Folders other than the root list "." and ".." first.
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxEntries, sceMcTblGetDir* table);
// Deletes a file, or a folder that is empty.
int sceMcDelete(int port, int slot, const char* name);
// Both erase the card; format leaves it formatted and empty, unformat
// unformatted.
int sceMcFormat(int port, int slot);
int sceMcUnformat(int port, int slot);
// mode sceMcSyncWait waits for the call to finish, sceMcSyncPoll only asks.
// When it has finished, *function gets its function number and *result its
// result, and the library takes the next call.
int sceMcSync(int mode, int* function, int* result);

namespace console {

// The card's capacity and what a formatted empty card has free, in KB.
inline constexpr int kMcCardKilobytes = 8192;
inline constexpr int kMcEmptyCardFreeKilobytes = 8000;
inline constexpr int kMcPorts = 2;
inline constexpr int kMcMaxDescriptors = 8;

// Power-on (a machine reset): the library not initialised, no descriptor
// open (uncommitted writes are dropped), no card known in either port.
void PowerOnMc();

// The steps of a durable commit, for tests that stop a write between them.
enum class McCommitStep {
  kWritten,  // the temporary file holds the new contents
  kSynced,   // ... and is on the disk
  kRenamed,  // ... and has replaced the old file
};
// Called at each step of every commit; null (the default) for none.
using McCommitHook = void (*)(McCommitStep step);
void SetMcCommitHook(McCommitHook hook);

}  // namespace console
