#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/backend/persister.h"
#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

using PersistenceTest = ServiceFixture;

std::vector<std::string> EventNames(const std::filesystem::path& file) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return names;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM events ORDER BY id", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return names;
}

TEST_F(PersistenceTest, ARestartKeepsAccountsProfilesRoomsAndEvents) {
  Session owner = SignUp("owner@example.com", "owner-password");
  Session guest = SignUp("guest@example.com", "guest-password");
  const std::string room = "gameRooms/12345678";
  // A watched room is saved from its notifications' values, the rest from
  // the tree: a restart must bring back both alike.
  service().Subscribe(owner.token, room,
                      [](const std::shared_ptr<const services::backend::Change>&) {});
  Write(owner, "usersdata/" + owner.account.uid,
        Json{{"Username", "Mira"}, {"GamesWon", 2}, {"GamesLost", 1}});
  Write(owner, room, NewRoom("12345678", owner.account.uid));
  Write(guest, room + "/Scores/" + guest.account.uid, Json{{"Score", 0}, {"Name", "Tom"}});
  Write(guest, room + "/Players/" + guest.account.uid, PlayerEntry(guest.account.uid));
  Write(owner, room + "/GameMoves", Json::array({{{"Id", 0}, {"Action", "StartGame"}}}));
  Write(owner, "gameRooms/22222222", NewRoom("22222222", owner.account.uid));
  Write(owner, "gameRooms/22222222/Players/" + owner.account.uid, Json());
  Write(owner, "gameRooms/22222222", Json());  // last one out
  service().LogEvent(owner.token, "FirstGameCreated");
  const Json profileBefore = Read(owner, "usersdata/" + owner.account.uid);
  const Json roomBefore = Read(owner, room);

  Restart();  // no flush first: going away writes what is left

  const Task<Session> signedIn = service().SignIn("OWNER@example.com", "owner-password");
  ASSERT_TRUE(signedIn.Succeeded()) << signedIn.Error().message;
  owner = signedIn.Value();
  EXPECT_EQ(Read(owner, "usersdata/" + owner.account.uid), profileBefore);
  const Json roomAfter = Read(owner, room);
  EXPECT_EQ(roomAfter, roomBefore);
  EXPECT_EQ(roomAfter["Players"].begin().key(), owner.account.uid) << "child order is kept";
  EXPECT_TRUE(roomAfter["GameMoves"].is_array());
  EXPECT_TRUE(Read(owner, "gameRooms/22222222").is_null());
  EXPECT_EQ(EventNames(folder_.Path() / "data" / "backend.sqlite3"),
            std::vector<std::string>{"FirstGameCreated"});
  EXPECT_TRUE(service().CreateAccount("guest@EXAMPLE.com", "x-password").Failed());
}

// One number the database file gives, -1 when it gives none.
std::int64_t Count(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::int64_t number = -1;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return number;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
  if (sqlite3_step(select) == SQLITE_ROW) number = sqlite3_column_int64(select, 0);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return number;
}

std::int64_t PatchRows(const std::filesystem::path& file) {
  return Count(file, "SELECT count(*) FROM record_patches");
}

// A write below a room is stored as a patch of its own, and the room is
// written whole now and then: what comes back after a restart must be the
// tree as it was, in its order, however the writes fell between the two.
TEST_F(PersistenceTest, WritesBelowARoomComeBackInOrderAndTheirPatchesStayFew) {
  Session owner = SignUp("owner@example.com", "owner-password");
  const std::string room = "gameRooms/12345678";
  const std::filesystem::path file = folder_.Path() / "data" / "backend.sqlite3";
  Write(owner, room, NewRoom("12345678", owner.account.uid));
  std::int64_t mostPatches = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int move = 0; move < 45; ++move) {
      const int id = round * 45 + move;
      Write(owner, room + "/GameMoves/" + std::to_string(id),
            Json{{"Id", id}, {"Action", "PlayCard"}});
      if (move % 10 == 9) {
        ASSERT_TRUE(service().Flush());  // batches of their own
      }
    }
    // A removal below, and a removal that takes its emptied parent along.
    Write(owner, room + "/Scores/" + owner.account.uid, Json{{"Score", round}});
    Write(owner, room + "/Scores/" + owner.account.uid, Json());
    Write(owner, room + "/RoomName", "r" + std::to_string(round));
    const Json before = Read(owner, room);
    ASSERT_TRUE(service().Flush());
    const std::int64_t patches = PatchRows(file);
    mostPatches = std::max(mostPatches, patches);
    // Patches pile up only until there are enough of them and they weigh
    // as much as the room's row.
    const std::int64_t patchBytes =
        Count(file,
              "SELECT total(length(CAST(path AS BLOB)) + ifnull(length(CAST(value AS BLOB)), 0)) "
              "FROM record_patches");
    const std::int64_t roomBytes =
        Count(file, "SELECT length(CAST(value AS BLOB)) FROM records WHERE path = '" +
                        std::string(room) + "'");
    EXPECT_TRUE(patches <
                    static_cast<std::int64_t>(services::backend::Persister::kPatchesPerRecord) ||
                patchBytes < roomBytes)
        << patches << " patches of " << patchBytes << " bytes over a room of " << roomBytes;

    Restart();
    const Task<Session> signedIn = service().SignIn("owner@example.com", "owner-password");
    ASSERT_TRUE(signedIn.Succeeded()) << signedIn.Error().message;
    owner = signedIn.Value();
    EXPECT_EQ(Read(owner, room), before);
    ASSERT_TRUE(service().Flush());
    EXPECT_EQ(PatchRows(file), 0) << "a start writes patched records whole";
  }
  // By the last round the room outweighs a round's moves.
  EXPECT_GT(mostPatches, static_cast<std::int64_t>(services::backend::Persister::kPatchesPerRecord))
      << "a large room is not written whole after every few moves";
}

TEST_F(PersistenceTest, TheShareTextComesFromTheSettingsAtEveryStart) {
  const Session reader = SignUp("reader@example.com");
  EXPECT_EQ(Read(reader, "shareText"),
            "Come play video chat card games with me. Download the app at "
            "https://vesk.example/download Then use room code: {code}");

  struct Case {
    const char* name;
    std::optional<std::string> shareText;
    std::string downloadSite;
    Json expected;
  };
  const Case cases[] = {
      {"another download site", std::nullopt, "https://example.org/get",
       "Come play video chat card games with me. Download the app at https://example.org/get "
       "Then use room code: {code}"},
      {"a text of its own", "Join {code}!", "https://example.org/get", "Join {code}!"},
      {"no text at all", "", "https://example.org/get", Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services::backend::ServiceSettings settings = Settings();
    settings.shareText = c.shareText;
    settings.downloadSite = c.downloadSite;
    Restart(settings);
    const Task<Session> session = service().SignIn("reader@example.com", "secret-1");
    ASSERT_TRUE(session.Succeeded());
    EXPECT_EQ(Read(session.Value(), "shareText"), c.expected);
  }
}

}  // namespace
}  // namespace vesk::testing
