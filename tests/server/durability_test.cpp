// A write is answered once it is in the database file, so that an answered
// write outlives the server; a stop lets the writes it has taken reach the
// file and their answers the clients before it closes them as going away.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

class DurabilityTest : public ServerFixture {
 protected:
  // Batches wait long enough that an answer before the commit would show.
  server::ServerSettings SlowBatches() {
    server::ServerSettings settings = Settings();
    settings.backend.persistDelay = std::chrono::milliseconds(300);
    return settings;
  }

  // The record's text in the database file as another reader sees it now.
  std::optional<std::string> RecordInFile(const std::string& path) {
    std::optional<std::string> value;
    sqlite3* db = nullptr;
    const std::string file = (folder_.Path() / "data" / "backend.sqlite3").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* select = nullptr;
      sqlite3_prepare_v2(db, "SELECT value FROM records WHERE path = ?", -1, &select, nullptr);
      sqlite3_bind_text(select, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(select) == SQLITE_ROW) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      }
      sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return value;
  }

  Device SignInAgain(const std::string& email) {
    Device device{Welcomed(), Json()};
    device.account = device->Ask({{"op", "signIn"}, {"email", email}, {"password", "secret-1"}});
    EXPECT_TRUE(Succeeded(device.account));
    return device;
  }
};

TEST_F(DurabilityTest, AWriteIsAnsweredOnceItIsInTheFileAndOutlivesTheServer) {
  StartServer(SlowBatches());
  Device mira = SignUp("mira@example.com");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(
        Succeeded(mira->Ask({{"op", "write"}, {"path", "saved/one"}, {"value", {{"n", n}}}})));
    EXPECT_EQ(RecordInFile("saved/one"), "{\"n\":" + std::to_string(n) + "}");
  }
  mira->Goodbye();
  StopServer();

  StartServer();
  Device again = SignInAgain("mira@example.com");
  EXPECT_EQ(again->Ask({{"op", "read"}, {"path", "saved/one"}})["value"], Json({{"n", 3}}));
}

TEST_F(DurabilityTest, AStopFinishesTheWritesItTookThenClosesEveryConnectionAsGoingAway) {
  StartServer(SlowBatches());
  Device watcher = SignUp("watcher@example.com");
  Device writer = SignUp("writer@example.com");
  ASSERT_TRUE(Succeeded(watcher->Ask({{"op", "subscribe"}, {"path", "saved"}})));
  const std::uint64_t id =
      writer->Request({{"op", "write"}, {"path", "saved/late"}, {"value", "kept"}});
  // The watcher hears of the write as soon as the server has carried it
  // out; its answer waits for the file.
  ASSERT_TRUE(watcher->NextPush());

  std::thread stopping([this] { server_->Stop(); });
  EXPECT_TRUE(Succeeded(writer->AnswerTo(id)));
  const TestClient::Closed writerClosed = writer->WaitForClose();
  const TestClient::Closed watcherClosed = watcher->WaitForClose();
  stopping.join();
  EXPECT_EQ(writerClosed.code, 1001);
  EXPECT_EQ(writerClosed.reason, "the server is stopping");
  EXPECT_EQ(watcherClosed.code, 1001);
  EXPECT_FALSE(TestClient::Connect(Port())) << "no connection is taken any more";
  StopServer();

  StartServer();
  Device again = SignInAgain("writer@example.com");
  EXPECT_EQ(again->Ask({{"op", "read"}, {"path", "saved/late"}})["value"], "kept");
}

}  // namespace
}  // namespace vesk::testing
