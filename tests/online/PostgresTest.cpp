// Two back ends on one PostgreSQL database: a real server of Debian's
// package, started by the test in a scratch folder as an unprivileged user
// and reached over its Unix socket only.
#include <glob.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"
#include "SecureStation.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "server/Accounts.h"
#include "server/Database.h"

namespace {

using online_test::Process;

const std::string kBackend = "bin/backend";

// The newest installed PostgreSQL's bin folder, or empty.
std::string PostgresBin() {
  glob_t g{};
  std::vector<std::string> found;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) found.push_back(std::filesystem::path(g.gl_pathv[i]).parent_path());
  }
  ::globfree(&g);
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(std::filesystem::path(a).parent_path().filename()) <
           std::stoi(std::filesystem::path(b).parent_path().filename());
  });
  return found.empty() ? std::string() : found.back();
}

class PostgresBackends : public testing::Test {
 protected:
  void SetUp() override {
    bin_ = PostgresBin();
    if (bin_.empty()) {
      GTEST_SKIP() << "PostgreSQL's server is not installed (/usr/lib/postgresql/*/bin/initdb): "
                      "`make deps` installs Debian's postgresql";
    }
    scratch_ = online_test::MakeScratch();
    ASSERT_FALSE(scratch_.empty());
    // PostgreSQL refuses to run as root: then it runs as nobody, in folders
    // nobody owns.
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      ASSERT_NE(nobody, nullptr) << "running as root, and there is no user 'nobody' to run PostgreSQL as";
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
    }
    ASSERT_EQ(::chmod(scratch_.c_str(), 0755), 0);
    pg_ = scratch_ + "/pg";
    ASSERT_EQ(::mkdir(pg_.c_str(), 0700), 0);
    if (uid_ != static_cast<uid_t>(-1)) {
      ASSERT_EQ(::chown(pg_.c_str(), uid_, gid_), 0);
    }
    const std::string data = pg_ + "/data";
    std::string err;
    ASSERT_EQ(online_test::Run({bin_ + "/initdb", "-D", data, "-U", "tester", "--auth=trust", "-E", "UTF8",
                                "--no-sync", "--no-instructions"},
                               "", scratch_, "initdb", nullptr, &err, uid_, gid_),
              0)
        << err;
    ASSERT_EQ(online_test::Run({bin_ + "/pg_ctl", "-D", data, "-l", pg_ + "/server.log", "-w", "-t", "120", "-o",
                                "-k " + pg_ + " -c listen_addresses= -p 5432 -c fsync=off", "start"},
                               "", scratch_, "pg_ctl_start", nullptr, &err, uid_, gid_),
              0)
        << err << online_test::ReadFile(pg_ + "/server.log");
    started_ = true;
    url_ = "postgresql://tester@/postgres?host=" + pg_ + "&port=5432";
  }

  void TearDown() override {
    if (started_) {
      online_test::Run({bin_ + "/pg_ctl", "-D", pg_ + "/data", "-m", "fast", "-w", "stop"}, "", scratch_,
                       "pg_ctl_stop", nullptr, nullptr, uid_, gid_);
    }
    online_test::RemoveTree(scratch_);
  }

  std::string bin_, scratch_, pg_, url_;
  uid_t uid_ = static_cast<uid_t>(-1);
  gid_t gid_ = static_cast<gid_t>(-1);
  bool started_ = false;
};

TEST_F(PostgresBackends, TwoBackEndsShareOneDatabaseAndSeeEachOthersAccounts) {
  const std::string address = "127.78." + std::to_string(::getpid() % 250 + 1) + ".1";
  // Both start on the empty database at once: one migrates, the other waits
  // for the schema lock and finds the schema in place.
  Process a({kBackend, "--database", url_, "--address", address, "--port", "13015"}, "", scratch_, "a");
  Process b({kBackend, "--database", url_, "--address", address, "--port", "13017"}, "", scratch_, "b");
  ASSERT_TRUE(a.WaitForError("listening on UDP " + address + ":13015")) << a.Error();
  ASSERT_TRUE(b.WaitForError("listening on UDP " + address + ":13017")) << b.Error();

  const std::string password = "Pg-Shared-Secret-42";
  std::string err;
  ASSERT_EQ(online_test::Run({kBackend, "--database", url_, "add-account", "alice"}, password + "\n", scratch_,
                             "add_a", nullptr, &err),
            0)
      << err;
  // The second back end's database already holds her: the name is taken.
  EXPECT_EQ(online_test::Run({kBackend, "--database", url_, "--port", "13017", "add-account", "alice"},
                             "other-password\n", scratch_, "add_b", nullptr, &err),
            1);
  EXPECT_NE(err.find("the name 'alice' is taken"), std::string::npos) << err;

  std::string error;
  std::unique_ptr<backend::Database> db = backend::Database::OpenPostgres(url_, &error);
  ASSERT_TRUE(db) << error;
  std::vector<backend::Row> rows;
  ASSERT_EQ(db->Execute("SELECT version FROM schema_migrations ORDER BY version", {}, &rows, &error),
            backend::Outcome::kOk)
      << error;
  ASSERT_EQ(rows.size(), static_cast<size_t>(backend::kSchemaVersion)) << "each migration ran once";
  EXPECT_EQ(std::get<int64_t>(rows.back()[0]), backend::kSchemaVersion);
  backend::Principal alice;
  ASSERT_TRUE(backend::FindPrincipal(*db, "alice", &alice, &error)) << error;
  Kit::Key expected;
  ASSERT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                       Kit::PasswordKey::LoginRounds(alice.id), expected));
  EXPECT_EQ(alice.key, backend::Blob(expected.GetData(), expected.GetData() + expected.GetSize()));
  db.reset();

  for (Process* p : {&a, &b}) {
    ASSERT_TRUE(p->Signal(SIGTERM));
    EXPECT_EQ(p->Wait(), 0) << p->Error();
  }
  // No password in the back ends' logs, nor in PostgreSQL's own files.
  std::string all = a.Error() + b.Error();
  for (const auto& e : std::filesystem::recursive_directory_iterator(pg_)) {
    if (e.is_regular_file()) all += online_test::ReadFile(e.path().string());
  }
  EXPECT_EQ(all.find(password), std::string::npos);
  EXPECT_EQ(all.find("other-password"), std::string::npos);
}

TEST_F(PostgresBackends, AnUnreachableDatabaseEndsWithAClearErrorAndNoSecret) {
  std::string err;
  const std::string url = "postgresql://tester:S3cretInUrl@/postgres?host=" + pg_ + "&port=5999";
  EXPECT_EQ(online_test::Run({kBackend, "--database", url, "add-account", "x"}, "pw\n", scratch_, "unreachable",
                             nullptr, &err),
            1);
  EXPECT_NE(err.find("cannot connect to PostgreSQL"), std::string::npos) << err;
  EXPECT_EQ(err.find("S3cretInUrl"), std::string::npos) << err;
}

// Two back ends, one database: a principal registered through one is
// found through the other, connection IDs never collide, and a notification
// for a principal connected to one arrives through the database's wake
// (the command that queues it runs in neither back end).
TEST_F(PostgresBackends, RegistrationsAndNotificationsCrossBackEndsThroughTheDatabase) {
  const std::string address = "127.82." + std::to_string(::getpid() % 250 + 1) + ".1";
  for (const char* name : {"alice", "bob"}) {
    std::string err;
    ASSERT_EQ(online_test::Run({kBackend, "--database", url_, "add-account", name}, std::string(name) + "-pw\n",
                               scratch_, std::string("add_") + name, nullptr, &err),
              0)
        << err;
  }
  Process a({kBackend, "--database", url_, "--address", address, "--port", "13015"}, "", scratch_, "a");
  Process b({kBackend, "--database", url_, "--address", address, "--port", "13017"}, "", scratch_, "b");
  ASSERT_TRUE(a.WaitForError("listening on UDP")) << a.Error();
  ASSERT_TRUE(b.WaitForError("listening on UDP")) << b.Error();
  {
    online_test::StationKit kit;
    online_test::Station alice(kit, address), bob(kit, address);
    online_test::LoginTicket ta, tb;
    // Each logs in and connects through a different back end.
    ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &ta)) << a.Error();
    ASSERT_TRUE(bob.Login(13017, "bob", "bob-pw", &tb)) << b.Error();
    Kit::EndPoint* ea = alice.ConnectSecure(13016, ta);
    Kit::EndPoint* eb = bob.ConnectSecure(13018, tb);
    ASSERT_TRUE(ea && eb) << a.Error() << b.Error();

    auto registerUrls = [&](online_test::Station& s, Kit::EndPoint* e, const char* url) {
      std::unique_ptr<Kit::Message> answer;
      uint32_t error = 1, result = 0, connection = 0;
      EXPECT_TRUE(s.Call(
          e, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRegisterURLs,
          [&](Kit::Message& m) { Kit::SecureConnection::AddUrlList(m, {Kit::String(url)}); }, &answer, &error));
      EXPECT_TRUE(error == 0 && answer && answer->ExtractUInt32(result) && answer->ExtractUInt32(connection));
      EXPECT_EQ(result, 0x00010001u);
      return connection;
    };
    const uint32_t ca = registerUrls(alice, ea, "rudp:/address=10.0.0.1;port=3074;sid=2");
    const uint32_t cb = registerUrls(bob, eb, "rudp:/address=10.0.0.2;port=3074;sid=2");
    EXPECT_NE(ca, cb) << "connection IDs are the database's, unique across back ends";

    std::unique_ptr<Kit::Message> answer;
    uint32_t error = 1;
    ASSERT_TRUE(bob.Call(
        eb, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRequestURLs,
        [&](Kit::Message& m) {
          m.AddUInt32(0);
          m.AddUInt32(ta.principal);
        },
        &answer, &error));
    bool found = false;
    std::vector<Kit::String> urls;
    ASSERT_TRUE(error == 0 && answer && answer->ExtractBool(found) &&
                Kit::SecureConnection::ExtractUrlList(*answer, &urls));
    ASSERT_EQ(urls.size(), 1u) << "alice, registered through the other back end";
    EXPECT_STREQ(urls[0].CStr(), "rudp:/address=10.0.0.1;port=3074;sid=2");

    std::string err;
    ASSERT_EQ(online_test::Run({kBackend, "--database", url_, "notify", "alice", "5", "6", "7", "8", "from afar"}, "",
                               scratch_, "notify", nullptr, &err),
              0)
        << err;
    ASSERT_TRUE(kit.ServeUntil([&] { return !alice.Events().empty(); })) << a.Error();
    EXPECT_STREQ(alice.Events()[0].text.CStr(), "from afar");
    EXPECT_EQ(alice.Events()[0].values[3], 8u);
    EXPECT_TRUE(bob.Events().empty());
    // The station answered (served above): the back end holding alice settles it.
    EXPECT_TRUE(kit.ServeUntil([&] { return a.Error().find("delivered to principal") != std::string::npos; }))
        << a.Error();
  }
  for (Process* p : {&a, &b}) {
    ASSERT_TRUE(p->Signal(SIGTERM));
    EXPECT_EQ(p->Wait(), 0) << p->Error();
  }
  // A clean stop leaves no registration behind.
  std::string error;
  std::unique_ptr<backend::Database> db = backend::Database::OpenPostgres(url_, &error);
  ASSERT_TRUE(db) << error;
  std::vector<backend::Row> rows;
  ASSERT_EQ(db->Execute("SELECT COUNT(*) FROM url_registrations", {}, &rows, &error), backend::Outcome::kOk) << error;
  EXPECT_EQ(std::get<int64_t>(rows[0][0]), 0);
}

}  // namespace
