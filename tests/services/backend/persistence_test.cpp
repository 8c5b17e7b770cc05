#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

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
