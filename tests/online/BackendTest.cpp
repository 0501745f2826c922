// The back end as its own process on loopback, with SQLite: its command line,
// an operator adding an account, SIGTERM, a restart that keeps the account,
// and no password anywhere it writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"
#include "kit/Plugins/PasswordKey.h"
#include "server/Accounts.h"
#include "server/Database.h"

namespace {

using online_test::Process;
using online_test::ReadFile;


const std::string kBackend = "bin/backend";  // tests run in the build folder

// Each test process listens on an address of its own in 127.0.0.0/8, so that
// the game's default ports are free for it whoever else runs the suite.
std::string OwnAddress() {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127.77." + std::to_string(pid % 250 + 1) + "." + std::to_string(pid / 250 % 250 + 1);
}

// Datagrams no peer would send: empty, one byte, a bad checksum, oversize.
void SendJunk(const std::string& address, uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  const std::vector<std::vector<uint8_t>> junk = {
      {}, {0x31}, {0x31, 0x32, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04}, std::vector<uint8_t>(1400, 0xA5)};
  for (const auto& j : junk) {
    ::sendto(s, j.data(), j.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ::close(s);
}

class Backend : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = online_test::MakeScratch();
    ASSERT_FALSE(scratch_.empty());
    data_ = scratch_ + "/state";
  }
  void TearDown() override { online_test::RemoveTree(scratch_); }

  int Add(const std::string& name, const std::string& passwordLine, std::string* error = nullptr) {
    return online_test::Run({kBackend, "--data", data_, "add-account", name}, passwordLine, scratch_, "add" + std::to_string(n_++),
               nullptr, error);
  }
  // Every file the back end wrote, and every log it printed, in one string.
  std::string EverythingWritten() {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch_)) {
      if (e.is_regular_file()) all += ReadFile(e.path().string());
    }
    return all;
  }

  std::string scratch_, data_;
  int n_ = 0;
};

TEST(BackendCommandLine, HelpAndBadFlagsAnswerClearly) {
  const std::string scratch = online_test::MakeScratch();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // in stdout for --help, else in stderr
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: backend"},
      {{"--data", scratch + "/d", "--help"}, 0, "add-account NAME"},
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{}, 2, "--data DIR or --database URL"},
      {{"--data"}, 2, "--data needs a value"},
      {{"--data", scratch + "/d", "--database", "postgresql://h/db"}, 2, "exclude each other"},
      {{"--database", "mysql://h/db"}, 2, "PostgreSQL URL"},
      {{"--data", scratch + "/d", "--port", "70000"}, 2, "UDP port from 1 to 65534"},
      {{"--data", scratch + "/d", "--port", "12x"}, 2, "not '12x'"},
      {{"--data", scratch + "/d", "--address", "localhost"}, 2, "IPv4 address"},
      {{"--data", scratch + "/d", "--log-level", "loud"}, 2, "--log-level takes"},
      {{"--data", scratch + "/d", "frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"--data", scratch + "/d", "add-account"}, 2, "add-account takes one NAME"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kBackend};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out, err;
    EXPECT_EQ(online_test::Run(argv, "", scratch, "cli" + std::to_string(i++), &out, &err), c.status) << argv.back();
    EXPECT_NE((c.status == 0 ? out : err).find(c.says), std::string::npos) << argv.back() << ": " << out << err;
  }
  // A refused command line touches nothing.
  EXPECT_FALSE(std::filesystem::exists(scratch + "/d"));
  online_test::RemoveTree(scratch);
}

TEST_F(Backend, AnAccountOutlivesSigtermAndARestartAndOnlyItsKeyIsStored) {
  const std::string password = "Correct-Horse-7731";
  ASSERT_EQ(Add("alice", password + "\n"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((data_ + "/backend.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // Serve, stop with SIGTERM, twice: each start finds the schema in place.
  for (int round = 0; round < 2; ++round) {
    Process server({kBackend, "--data", data_, "--address", OwnAddress()}, "", scratch_,
                   "serve" + std::to_string(round));
    ASSERT_TRUE(server.WaitForError("listening on UDP " + OwnAddress() + ":13015")) << server.Error();
    EXPECT_NE(server.Error().find(":13016 (secure connections)"), std::string::npos);
    // Only the first start migrates (the add-account did): none here.
    EXPECT_EQ(server.Error().find("(migrated)"), std::string::npos) << server.Error();
    if (round == 0) {
      // Garbage on both ports is dropped (and said so on stderr); the back
      // end keeps serving and still stops cleanly.
      SendJunk(OwnAddress(), 13015);
      SendJunk(OwnAddress(), 13016);
      EXPECT_TRUE(server.WaitForError("Dropped a datagram")) << server.Error();
      EXPECT_EQ(server.Output(), "") << "nothing goes to standard output";
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0) << server.Error();
    EXPECT_NE(server.Error().find("stopped"), std::string::npos);
  }

  // The account is still there: a second one of the name is refused.
  std::string err;
  EXPECT_EQ(Add("alice", "another-password\n", &err), 1);
  EXPECT_NE(err.find("the name 'alice' is taken"), std::string::npos) << err;
  ASSERT_EQ(Add("bob", password + "\n"), 0);

  // What is stored is each principal's login key: the same password under
  // two principal IDs gives two keys, and neither is the password.
  std::string error;
  std::unique_ptr<backend::Database> db = backend::Database::OpenSqlite(data_, &error);
  ASSERT_TRUE(db) << error;
  backend::Principal alice, bob;
  ASSERT_TRUE(backend::FindPrincipal(*db, "alice", &alice, &error)) << error;
  ASSERT_TRUE(backend::FindPrincipal(*db, "bob", &bob, &error)) << error;
  EXPECT_NE(alice.id, bob.id);
  for (const backend::Principal* p : {&alice, &bob}) {
    Kit::Key expected;
    ASSERT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                         Kit::PasswordKey::LoginRounds(p->id), expected));
    EXPECT_EQ(p->key, backend::Blob(expected.GetData(), expected.GetData() + expected.GetSize())) << p->name;
  }
  EXPECT_NE(alice.key, bob.key);
  db.reset();

  // Nothing the back end wrote holds a password: database, WAL, logs.
  const std::string all = EverythingWritten();
  EXPECT_EQ(all.find(password), std::string::npos);
  EXPECT_EQ(all.find("another-password"), std::string::npos);
}

TEST_F(Backend, BadAccountInputIsRefusedAndAddsNothing) {
  struct Case {
    std::string name, input;
    const char* says;
  };
  const Case cases[] = {
      {"", "pw\n", "the name is empty"},
      {std::string(65, 'n'), "pw\n", "longer than 64 bytes"},
      {"tab\there", "pw\n", "control character"},
      {" lead", "pw\n", "starts or ends with a space"},
      {"$secure-connection", "pw\n", "the back end's own services"},
      {"carol", "\n", "the password is empty"},
      {"carol", "", "the password is empty"},
      {"carol", std::string(300, 'p') + "\n", "longer than 256 bytes"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Add(c.name, c.input, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // A line end of either kind ends the password: "pw\r\n" is "pw".
  ASSERT_EQ(Add("carol", "pw\r\n"), 0);
  std::string error;
  std::unique_ptr<backend::Database> db = backend::Database::OpenSqlite(data_, &error);
  ASSERT_TRUE(db) << error;
  std::vector<backend::Row> rows;
  // The accounts (the back end's own service principals begin with '$').
  ASSERT_EQ(db->Execute("SELECT COUNT(*) FROM principals WHERE name NOT LIKE '$%'", {}, &rows, &error),
            backend::Outcome::kOk)
      << error;
  EXPECT_EQ(std::get<int64_t>(rows.at(0).at(0)), 1);
  backend::Principal carol;
  ASSERT_TRUE(backend::FindPrincipal(*db, "carol", &carol, &error));
  Kit::Key expected;
  ASSERT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>("pw"), 2,
                                       Kit::PasswordKey::LoginRounds(carol.id), expected));
  EXPECT_EQ(carol.key, backend::Blob(expected.GetData(), expected.GetData() + expected.GetSize()));
}

TEST_F(Backend, AWideDataFolderIsMadePrivateAndAFileInItsPlaceIsRefused) {
  ASSERT_EQ(::mkdir(data_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(data_.c_str(), 0755), 0);
  std::string err;
  ASSERT_EQ(Add("dave", "pw\n", &err), 0) << err;
  EXPECT_NE(err.find("now private"), std::string::npos) << err;
  struct stat st {};
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string file = scratch_ + "/plain";
  { std::ofstream(file) << "x"; }
  EXPECT_EQ(online_test::Run({kBackend, "--data", file, "add-account", "erin"}, "pw\n", scratch_, "file", nullptr, &err), 1);
  EXPECT_NE(err.find("is not a folder"), std::string::npos) << err;
}

TEST_F(Backend, ASecondBackEndOnTakenPortsEndsWithAClearError) {
  Process first({kBackend, "--data", data_, "--address", OwnAddress(), "--port", "13115"}, "", scratch_, "first");
  ASSERT_TRUE(first.WaitForError("listening on UDP")) << first.Error();
  std::string err;
  EXPECT_EQ(online_test::Run({kBackend, "--data", data_, "--address", OwnAddress(), "--port", "13115"}, "", scratch_, "second",
                nullptr, &err),
            1);
  EXPECT_NE(err.find("cannot listen on UDP"), std::string::npos) << err;
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.Wait(), 0);
}

}  // namespace
