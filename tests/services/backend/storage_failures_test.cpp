/*
 * Checks what the service reports and keeps when its SQLite file is damaged or refuses writes. One
 * test spoils the file between a Stop() and a Start(), then starts again with recovery switched
 * on. The other holds the database's write lock from a second connection while the service writes,
 * flushes and finally stops. Both lean on the fixture's log and data folder, which outlive each
 * service they start.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

class StorageFailuresTest : public ServiceFixture {
 protected:
  fs::path File() const { return folder_.Path() / "data" / "backend.sqlite3"; }

  // An account with a profile, on disk.
  void StoreSomething() {
    const Session mira = SignUp("mira@example.com");
    Write(mira, "usersdata/" + mira.account.uid, Json{{"Username", "Mira"}});
    ASSERT_TRUE(service().Flush());
  }

  // Searches the lines of every service this test has started, so it also works after Stop().
  bool LogHas(const std::string& fragment) {
    for (const std::string& line : LogLines()) {
      if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  // Holds the database's write lock from a connection of its own, as
  // another process would.
  class Lock {
   public:
    explicit Lock(const fs::path& file) {
      EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
      // IMMEDIATE takes the write lock right here; a plain BEGIN would take none until its first
      // statement.
      EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Lock() {
      // Nothing was written in the transaction, so the commit only gives the lock back.
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
    }

   private:
    sqlite3* db_ = nullptr;
  };
};

std::string Bytes(const fs::path& file) {
  // A fixed text stands for a folder, so that this damage too can be compared before and after.
  if (fs::is_directory(file)) return "(a folder)";
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Overwrite(const fs::path& file, std::size_t at, const std::string& bytes) {
  // Opening with in as well as out keeps the file's other bytes; out alone would empty it first.
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(StorageFailuresTest, ADamagedDatabaseFailsEverythingUntilRecoveryStartsAfresh) {
  struct Damage {
    const char* name;
    std::function<void(const fs::path&)> apply;
  };
  const Damage damages[] = {
      {"its header zeroed",
       [](const fs::path& file) { Overwrite(file, 0, std::string(100, '\0')); }},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, 4096 + 512); }},
      {"not a database",
       [](const fs::path& file) {
         std::ofstream(file, std::ios::trunc) << std::string(8192, 'x');
       }},
      {"a folder in its place",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Each damage gets a new data folder, so a file moved aside in an earlier round can't disturb
    // the count of one below. The service has to let go of its database before the folder is
    // removed.
    Stop();
    fs::remove_all(folder_.Path() / "data");
    Start();
    StoreSomething();
    Stop();
    damage.apply(File());
    const std::string damaged = Bytes(File());

    Start();
    const std::optional<services::backend::StoreProblem> problem = service().StorageProblem();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->damaged);
    EXPECT_NE(problem->message.find(File().string()), std::string::npos) << problem->message;
    EXPECT_TRUE(LogHas(problem->message));
    // Nothing is reported as done, nor changed on disk.
    const Task<Session> signIn = service().SignIn("mira@example.com", "secret-1");
    const Task<Session> signUp = service().CreateAccount("tom@example.com", "secret-1");
    // This token was given out by no sign-in, yet the error expected is the database's: the
    // storage problem is told ahead of an unknown session.
    const Task<> write = service().Write("any session", "usersdata/x", Json{{"Username", "X"}});
    const Task<services::backend::JsonValue> read = service().Read("any session", "shareText");
    for (const std::string& message : {signIn.Error().message, signUp.Error().message,
                                       write.Error().message, read.Error().message}) {
      EXPECT_NE(message.find("The backend's database cannot be used: " + problem->message),
                std::string::npos)
          << message;
    }
    // Subscribe hands its error back in its result, not through a Task as the calls above do.
    EXPECT_NE(service().Subscribe("any session", "shareText", {}).error.find("cannot be used"),
              std::string::npos);
    // Compared only after the stop, so that a write made while closing would show as well.
    Stop();
    EXPECT_EQ(Bytes(File()), damaged);

    services::backend::ServiceSettings recovering = Settings();
    recovering.recoverDamagedDatabase = true;
    Restart(recovering);
    EXPECT_FALSE(service().StorageProblem());
    EXPECT_TRUE(LogHas("moved it aside to " + File().string() + ".damaged-"));
    std::size_t movedAside = 0;
    for (const auto& entry : fs::directory_iterator(File().parent_path())) {
      const std::string name = entry.path().filename().string();
      // rfind from position 0 matches only at the start of the name, which passes over the fresh
      // backend.sqlite3.
      if (name.rfind("backend.sqlite3.damaged-", 0) != 0) continue;
      ++movedAside;
      EXPECT_EQ(Bytes(entry.path()), damaged) << "kept as it was";
    }
    EXPECT_EQ(movedAside, 1u);
    // A fresh database: the old account is gone, a new one is kept.
    EXPECT_TRUE(service().SignIn("mira@example.com", "secret-1").Failed());
    SignUp("tom@example.com");
    // This start uses the plain settings, without recovery: the new database has to open by
    // itself, and the account must come from disk.
    Restart();
    EXPECT_TRUE(service().SignIn("tom@example.com", "secret-1").Succeeded());
  }
}

TEST_F(StorageFailuresTest, ABatchTheDatabaseRefusesIsKeptAndWritesFailUntilItIsStored) {
  services::backend::ServiceSettings settings = Settings();
  // The lock is held by this same thread, so waiting longer could never help; a short timeout just
  // keeps the test quick.
  settings.databaseBusyTimeout = std::chrono::milliseconds(20);
  Restart(settings);
  const Session mira = SignUp("mira@example.com");
  const std::string profile = "usersdata/" + mira.account.uid;
  Write(mira, profile, Json{{"Username", "Mira"}});
  // Puts the account and profile on disk before the lock, leaving the rename below as the only
  // change the database refuses.
  ASSERT_TRUE(service().Flush());
  {
    const Lock lock(File());
    // Taken before the database is known to refuse: it is kept.
    Write(mira, profile + "/Username", "Mira Two");
    EXPECT_FALSE(service().Flush());
    EXPECT_TRUE(LogHas("changes kept to be written again"));
    Write(mira, profile + "/GamesWon", 1, "The backend's database cannot be written");
    // The same write again, for the other half of the message: SQLite's own words for a lock held
    // elsewhere.
    Write(mira, profile + "/GamesWon", 1, "database is locked");
    // The accepted rename can be read although it isn't on disk yet, while the refused GamesWon
    // has left no trace.
    EXPECT_EQ(Read(mira, profile), (Json{{"Username", "Mira Two"}})) << "nothing changed";
  }
  // The lock went with the block above. This flush has to come before the next write, as writes
  // are refused until the kept batch is stored.
  ASSERT_TRUE(service().Flush());
  EXPECT_TRUE(LogHas("the database is written again"));
  Write(mira, profile + "/GamesWon", 2);
  ASSERT_TRUE(service().Flush());

  // Refused to the last: the loss is told, and nobody waiting for the write
  // hears that it was stored.
  {
    const Lock lock(File());
    Write(mira, profile + "/GamesLost", 3);
    const Task<void> stored = service().Stored();
    // Starts empty, so that a callback never made differs from one made with false. It is captured
    // by reference and must outlive Stop().
    std::optional<bool> told;
    service().WhenStored([&told](bool wasStored) { told = wasStored; });
    // Has to happen while the lock is still held, or the last attempt to write would succeed and
    // nothing would be lost.
    Stop();
    EXPECT_TRUE(stored.IsDone() && stored.Failed());
    EXPECT_EQ(told, std::optional<bool>(false));
  }
  // One record, because GamesLost lies inside the profile, which counts as a whole.
  EXPECT_TRUE(LogHas("1 changed records and 0 events are lost"));
  Restart(settings);
  const Task<Session> again = service().SignIn("mira@example.com", "secret-1");
  ASSERT_TRUE(again.Succeeded());
  // GamesWon 2 was flushed between the two locks and survives; GamesLost 3 was only ever in memory
  // and is gone.
  EXPECT_EQ(Read(again.Value(), profile), (Json{{"Username", "Mira Two"}, {"GamesWon", 2}}));
}

}  // namespace
}  // namespace vesk::testing
