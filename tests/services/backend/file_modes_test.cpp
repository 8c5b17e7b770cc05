/*
 * Checks the permission bits of what the backend creates: its data folder, database files, outbox
 * and mails. The test first lets the service create everything in a new place, then widens the
 * modes while it is stopped and expects the next start to narrow them again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

using FileModesTest = ServiceFixture;

// The mask also keeps the set-uid, set-gid and sticky bits, so a stray one fails the comparison.
fs::perms Mode(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// 0700 for folders, and 0600 for files.
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

// The database holds e-mail addresses and password hashes, the outbox live
// reset tokens: nobody but their owner reads them.
TEST_F(FileModesTest, TheDatabaseAndTheOutboxAreTheOwnersAlone) {
  services::backend::ServiceSettings settings = Settings();
  // Neither level exists yet, so the service has to create both, and the parent is checked as
  // well.
  settings.dataFolder = folder_.Path() / "new" / "backend";
  Restart(settings);
  SignUp("mira@example.com");
  ASSERT_TRUE(service().SendPasswordReset("mira@example.com").Succeeded());
  ASSERT_TRUE(service().Flush());

  const fs::path data = settings.dataFolder;
  for (const fs::path& folder : {data.parent_path(), data, data / "outbox"}) {
    EXPECT_EQ(Mode(folder), kPrivateFolder) << folder;
  }
  // SQLite keeps the -wal and -shm files beside a database open in WAL mode, so they are checked
  // before the service stops.
  for (const char* name : {"backend.sqlite3", "backend.sqlite3-wal", "backend.sqlite3-shm"}) {
    ASSERT_TRUE(fs::exists(data / name)) << name;
    EXPECT_EQ(Mode(data / name), kPrivateFile) << name;
  }
  std::size_t mails = 0;
  for (const auto& mail : fs::directory_iterator(data / "outbox")) {
    EXPECT_EQ(Mode(mail.path()), kPrivateFile) << mail.path();
    ++mails;
  }
  // Without the count, an empty outbox would pass the loop unchecked.
  EXPECT_EQ(mails, 1u);

  // Files an earlier version left open to everyone are closed at the next start.
  Stop();
  // The folder becomes 0755 and the database below 0644.
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(data / "backend.sqlite3",
                  kPrivateFile | fs::perms::group_read | fs::perms::others_read);
  Restart(settings);
  EXPECT_EQ(Mode(data), kPrivateFolder);
  EXPECT_EQ(Mode(data / "backend.sqlite3"), kPrivateFile);
  // SQLite gives a new -wal file the mode of its database, so one made while that was still 0644
  // would be open too.
  EXPECT_EQ(Mode(data / "backend.sqlite3-wal"), kPrivateFile);
}

}  // namespace
}  // namespace vesk::testing
