// SIF: remote procedure calls to a module's server, SIF DMA with its range
// checks, the IOP heap and the IOP reboot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/core/Address.h"
#include "console/core/Clock.h"
#include "console/core/Memory.h"
#include "console/core/internal/Interrupts.h"
#include "console/iop/Kernel.h"
#include "console/sif/SifIop.h"
#include "console/sif/Sif.h"
#include "support/EeRunner.h"
#include "SifTestSupport.h"

namespace console::test {
namespace {

// Each test loads its own instance of the echo module with its own server id.
unsigned int LoadEchoServer(const std::filesystem::path& modules, const std::string& file) {
  unsigned int id = NextServerId();
  std::string args = "-id=" + std::to_string(id);
  int module = sceSifLoadModule(("cdrom0:\\MODULES\\" + file + ";1").c_str(), static_cast<int>(args.size() + 1),
                                args.c_str());
  EXPECT_GT(module, 0) << file;
  return id;
}

class SifTest : public ConsoleFolders {
 protected:
  void SetUp() override {
    ConsoleFolders::SetUp();
    static int instance = 0;
    file_ = "ECHO" + std::to_string(instance++) + ".IRX";
    InstallModule(disc_ / "MODULES", file_);
  }
  std::string file_;
};

uint8_t g_hostBuffer[64];  // host static data: not EE memory

TEST_F(SifTest, WaitingCallCopiesTheSendBufferAndHonoursTheReplySize) {
  RunOnEe([&] {
    ASSERT_EQ(sceSifInitRpc(0), 0);
    unsigned int id = LoadEchoServer(disc_, file_);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    ASSERT_NE(client.server, nullptr);

    alignas(64) uint8_t send[16];
    alignas(64) uint8_t receive[32];
    for (int i = 0; i < 16; ++i) send[i] = static_cast<uint8_t>(i);
    std::memset(receive, 0x55, sizeof receive);
    ASSERT_EQ(sceSifCallRpc(&client, 0, 0, send, 16, receive, 8, nullptr, nullptr), 0);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(receive[i], static_cast<uint8_t>(~i)) << i;
    for (int i = 8; i < 32; ++i) EXPECT_EQ(receive[i], 0x55) << "byte " << i << " is past the reply size";

    // A reply larger than what was sent carries the server's padding.
    ASSERT_EQ(sceSifCallRpc(&client, 0, 0, send, 4, receive, 12, nullptr, nullptr), 0);
    EXPECT_EQ(receive[3], static_cast<uint8_t>(~3));
    EXPECT_EQ(receive[4], 0xAA);
    EXPECT_EQ(receive[11], 0xAA);
  });
}

int g_endCalls = 0;
void CountEnd(void* p) { g_endCalls += *static_cast<int*>(p); }

TEST_F(SifTest, NoWaitCallIsInProgressUntilTheServerAnswers) {
  RunOnEe([&] {
    sceSifInitRpc(0);
    unsigned int id = LoadEchoServer(disc_, file_);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    alignas(64) uint32_t send[2] = {41, 0};
    alignas(64) uint32_t receive[1] = {0};
    int one = 1;
    g_endCalls = 0;
    // The server takes a millisecond over procedure 3.
    ASSERT_EQ(sceSifCallRpc(&client, 3, SIF_RPC_M_NOWAIT, send, 8, receive, 4, CountEnd, &one), 0);
    send[0] = 1000;  // the call took its copy already
    EXPECT_EQ(sceSifCheckStatRpc(&client), 1);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, send, 8, receive, 4, nullptr, nullptr), kSifErrBusy);
    int polls = 0;
    while (sceSifCheckStatRpc(&client) != 0) {
      SpinHook();
      ASSERT_LT(++polls, 100000);
    }
    EXPECT_EQ(receive[0], 42u);
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_EQ(sceSifCheckStatRpc(&client), 0);
    EXPECT_EQ(g_endCalls, 1) << "the end function runs once";
  });
}

TEST_F(SifTest, RefusedBindsAndCalls) {
  RunOnEe([&] {
    sceSifInitRpc(0);
    unsigned int id = LoadEchoServer(disc_, file_);
    alignas(64) uint8_t buffer[16] = {};
    sceSifClientData unbound{};
    EXPECT_EQ(sceSifCallRpc(&unbound, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), kSifErrNoServer);
    // A bind waits for its server to register, up to five seconds of the
    // console's clock.
    const uint64_t before = ClockCycles();
    EXPECT_EQ(sceSifBindRpc(&unbound, 0x7E56FF, 0), kSifErrNoServer);
    EXPECT_GE(ClockCycles() - before, 5 * kEeClockHz);
    EXPECT_LT(ClockCycles() - before, 6 * kEeClockHz);
    EXPECT_EQ(unbound.server, nullptr);

    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, g_hostBuffer, 16, buffer, 16, nullptr, nullptr), kSifErrBadAddress);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, 16, g_hostBuffer, 16, nullptr, nullptr), kSifErrBadAddress);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, -1, buffer, 16, nullptr, nullptr), kSifErrBadArgument);

    // After the command layer shuts down, nothing goes through until it is
    // initialised again.
    sceSifExitCmd();
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), kSifErrNotInitialised);
    EXPECT_EQ(sceSifBindRpc(&client, id, 0), kSifErrNotInitialised);
    sceSifInitRpc(0);
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), 0);
  });
}

TEST_F(SifTest, AServerRegisteredAgainTakesItsIdOver) {
  InstallModule(disc_ / "MODULES", "SECOND" + file_);
  RunOnEe([&] {
    sceSifInitRpc(0);
    unsigned int id = NextServerId();
    std::string args = "-id=" + std::to_string(id);
    int first = sceSifLoadModule(("cdrom0:\\MODULES\\" + file_ + ";1").c_str(), int(args.size() + 1), args.c_str());
    ASSERT_GT(first, 0);
    sceSifClientData old{};
    ASSERT_EQ(sceSifBindRpc(&old, id, 0), 0);
    int second = sceSifLoadModule(("cdrom0:\\MODULES\\SECOND" + file_ + ";1").c_str(), int(args.size() + 1),
                                  args.c_str());
    ASSERT_GT(second, first);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    EXPECT_NE(client.server, old.server);
    alignas(64) uint8_t buffer[16] = {};
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), 0);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(sceSifCallRpc(&old, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), kSifErrNoServer);
  });
}

TEST_F(SifTest, DmaFromTheEeChecksBothRanges) {
  RunOnEe([&] {
    auto* iopBuf = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, 256, nullptr));
    ASSERT_NE(iopBuf, nullptr);
    std::memset(iopBuf, 0, 256);
    alignas(64) uint8_t ee[64];
    for (int i = 0; i < 64; ++i) ee[i] = static_cast<uint8_t>(i + 1);
    uint32_t eeAddr = ToAddr(ee);
    uint32_t io = iop::IopAddr(iopBuf);

    sceSifDmaData good[2] = {{eeAddr, io, 32, 0}, {eeAddr + 32, io + 128, 32, 0}};
    unsigned int id = sceSifSetDma(good, 2);
    EXPECT_NE(id, 0u);
    EXPECT_LT(sceSifDmaStat(id), 0) << "done";
    EXPECT_EQ(std::memcmp(iopBuf, ee, 32), 0);
    EXPECT_EQ(std::memcmp(iopBuf + 128, ee + 32, 32), 0);

    std::memset(iopBuf, 0, 256);
    const uint32_t iopEnd = kIopBase + kIopSize;
    struct Case {
      const char* what;
      sceSifDmaData t;
    } bad[] = {
        {"EE source below EE memory", {0x1000, io, 16, 0}},
        {"EE source runs past EE memory", {kEeBase + kEeSize - 8, io, 16, 0}},
        {"IOP destination in EE memory", {eeAddr, eeAddr, 16, 0}},
        {"IOP destination runs past IOP memory", {eeAddr, iopEnd - 8, 16, 0}},
        {"negative size", {eeAddr, io, -4, 0}},
        {"host static data", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_hostBuffer)), io, 16, 0}},
    };
    for (const Case& c : bad) EXPECT_EQ(sceSifSetDma(const_cast<sceSifDmaData*>(&c.t), 1), 0u) << c.what;
    // One bad transfer refuses the whole list: nothing is copied.
    sceSifDmaData mixed[2] = {{eeAddr, io, 16, 0}, {eeAddr, iopEnd - 8, 16, 0}};
    EXPECT_EQ(sceSifSetDma(mixed, 2), 0u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(iopBuf[i], 0) << i;
    EXPECT_EQ(sceSifSetDma(good, 0), 0u);
    iop::FreeSysMemory(iopBuf);
  });
}

TEST_F(SifTest, DmaFromAModuleReachesEeMemoryOnlyFromIopMemory) {
  RunOnEe([&] {
    sceSifInitRpc(0);
    unsigned int id = LoadEchoServer(disc_, file_);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, id, 0), 0);
    alignas(64) uint8_t target[64];
    std::memset(target, 0, sizeof target);
    alignas(64) uint32_t send[2] = {ToAddr(target) | kEeUncached, 48};
    alignas(64) uint32_t dmaId = 0;
    ASSERT_EQ(sceSifCallRpc(&client, 1, 0, send, 8, &dmaId, 4, nullptr, nullptr), 0);
    EXPECT_NE(dmaId, 0u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(target[i], 0x40 + i) << i;
    EXPECT_EQ(target[48], 0);

    // Out of EE memory, and from the module's own static data: refused.
    send[0] = 0x00100000;
    ASSERT_EQ(sceSifCallRpc(&client, 1, 0, send, 8, &dmaId, 4, nullptr, nullptr), 0);
    EXPECT_EQ(dmaId, 0u);
    send[0] = ToAddr(target);
    std::memset(target, 0, sizeof target);
    ASSERT_EQ(sceSifCallRpc(&client, 2, 0, send, 8, &dmaId, 4, nullptr, nullptr), 0);
    EXPECT_EQ(dmaId, 0u);
    EXPECT_EQ(target[0], 0);
  });
}

TEST_F(SifTest, IopHeapAllocatesFromIopMemory) {
  RunOnEe([] {
    EXPECT_EQ(sceSifInitIopHeap(), 0);
    unsigned int before = sceSifQueryMaxFreeMemSize();
    void* block = sceSifAllocIopHeap(0x20000);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(iop::InIopMemory(reinterpret_cast<uintptr_t>(block), 0x20000));
    EXPECT_EQ(sceSifAllocIopHeap(kIopSize + 1), nullptr);
    EXPECT_EQ(sceSifFreeIopHeap(block), 0);
    EXPECT_EQ(sceSifFreeIopHeap(block), -1);
    EXPECT_EQ(sceSifQueryMaxFreeMemSize(), before);
  });
}

TEST_F(SifTest, RebootNeedsTheImageAndRpcInitialisedAgain) {
  WriteFile(disc_ / "MODULES" / "IOPRP300.IMG", "image");
  RunOnEe([&] {
    sceSifInitRpc(0);
    unsigned int id = LoadEchoServer(disc_, file_);
    EXPECT_EQ(sceSifRebootIop("cdrom0:\\MODULES\\IOPRP300.IMG;1"), 1);
    EXPECT_NE(sceSifSyncIop(), 0);
    sceSifClientData client{};
    EXPECT_EQ(sceSifBindRpc(&client, id, 0), kSifErrNotInitialised);
    sceSifInitRpc(0);
    EXPECT_EQ(sceSifBindRpc(&client, id, 0), 0);
  });
}

using SifDeathTest = SifTest;

TEST_F(SifDeathTest, RebootWithoutTheImageEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunOnEe([] { sceSifRebootIop("cdrom0:\\MODULES\\IOPRP300.IMG;1"); }),
              ::testing::ExitedWithCode(1), "IOPRP300.IMG.*missing");
}

}  // namespace
}  // namespace console::test
