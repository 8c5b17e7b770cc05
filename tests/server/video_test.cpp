// Video channel control through the server: joins and leaves are told to
// the others; a connection that breaks keeps its participant for the grace
// period, dropped past it, kept by a resume within it.
#include <gtest/gtest.h>

#include <string>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

class VideoTest : public ServerFixture {
 protected:
  // Every test starts its own server here because each needs another grace. The 20 ms poll is
  // short beside even the smallest grace used, 300 ms.
  void StartWithGrace(std::chrono::milliseconds grace) {
    server::ServerSettings settings = Settings();
    settings.videoGrace = grace;
    settings.videoPoll = std::chrono::milliseconds(20);
    StartServer(std::move(settings));
  }

  // A uid of 0 leaves the choice to the server, and any other value asks for that uid. The result
  // is 0 when the answer carries no uid, which is why callers compare it with 0.
  static std::uint32_t Join(Device& device, std::uint32_t uid = 0) {
    const Json joined = device->Ask({{"op", "videoJoin"}, {"channel", "room-1"}, {"uid", uid}});
    EXPECT_TRUE(Succeeded(joined));
    return joined.value("uid", 0u);
  }

  // The next video message pushed to device.
  static Json NextVideo(Device& device) {
    // Pushes without a "video" key are dropped. The timeout applies to each push anew, not to the
    // loop as a whole, and a null Json comes back when one wait ends with nothing.
    for (;;) {
      const std::optional<Json> pushed = device->NextPush();
      if (!pushed) return Json();
      if (pushed->contains("video")) return *pushed;
    }
  }
  static Json Joined(std::uint32_t uid) { return {{"video", "joined"}, {"uid", uid}}; }
  // The tests expect reason 0 after a leave or a goodbye, and reason 1 once the grace of a broken
  // connection has run out.
  static Json Offline(std::uint32_t uid, int reason) {
    return {{"video", "offline"}, {"uid", uid}, {"reason", reason}};
  }
};

TEST_F(VideoTest, JoinsAndLeavesAreToldToTheOthersInOrder) {
  // Ten seconds is longer than the 5 s a client waits for a push, so the offline message after the
  // goodbye below cannot be owed to the grace running out.
  StartWithGrace(std::chrono::milliseconds(10000));
  Device mira = SignUp("mira@example.com");
  Device tom = SignUp("tom@example.com");
  const std::uint32_t miraUid = Join(mira);
  ASSERT_NE(miraUid, 0u);
  const std::uint32_t tomUid = Join(tom);
  ASSERT_NE(tomUid, 0u);
  ASSERT_NE(tomUid, miraUid);
  EXPECT_EQ(NextVideo(tom), Joined(miraUid)) << "who was there, after the answer";
  EXPECT_EQ(NextVideo(mira), Joined(tomUid));

  EXPECT_TRUE(Succeeded(tom->Ask({{"op", "videoLeave"}})));
  EXPECT_EQ(NextVideo(mira), Offline(tomUid, 0));
  EXPECT_EQ(Join(tom, tomUid), tomUid) << "a uid of its choosing";
  EXPECT_EQ(NextVideo(mira), Joined(tomUid));
  // Tom is in the channel again under tomUid, so a second join is refused even though it asks for
  // uid 0.
  EXPECT_EQ(tom->Ask({{"op", "videoJoin"}, {"channel", "room-1"}, {"uid", 0}})["error"],
            "already in channel room-1")
      << "the channel's own text";

  tom->Goodbye();
  EXPECT_EQ(NextVideo(mira), Offline(tomUid, 0)) << "a goodbye quits at once";
}

TEST_F(VideoTest, ABrokenConnectionsParticipantIsDroppedOnceTheGraceRunsOut) {
  StartWithGrace(std::chrono::milliseconds(300));
  Device mira = SignUp("mira@example.com");
  Device tom = SignUp("tom@example.com");
  Join(mira);
  const std::uint32_t tomUid = Join(tom);
  // Reading tom's join first leaves his offline message as the next video push to mira.
  EXPECT_EQ(NextVideo(mira), Joined(tomUid));
  tom->Cut();
  EXPECT_EQ(NextVideo(mira), Offline(tomUid, 1));
}

TEST_F(VideoTest, AResumeWithinTheGraceKeepsTheParticipantAndWhatItWasToldMeanwhile) {
  // The grace is far longer than any single wait here, so the participant does not expire while
  // tom is away.
  StartWithGrace(std::chrono::milliseconds(30000));
  Device mira = SignUp("mira@example.com");
  Device tom = SignUp("tom@example.com");
  Device ada = SignUp("ada@example.com");
  Join(mira);
  const std::uint32_t tomUid = Join(tom);
  EXPECT_EQ(NextVideo(mira), Joined(tomUid));
  tom->Cut();
  // Ada joins while tom has no connection, so the message about her has to be held for his
  // session.
  const std::uint32_t adaUid = Join(ada);
  EXPECT_EQ(NextVideo(mira), Joined(adaUid));

  std::unique_ptr<TestClient> back = Welcomed();
  back->nextId = tom->nextId;  // ids go on for the whole session
  ASSERT_TRUE(Succeeded(back->Ask({{"op", "resume"}, {"token", tom.account["token"]}})));
  // Mira's earlier join is not repeated after the resume: the first push is the one tom missed.
  const std::optional<Json> told = back->NextPush();
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, Joined(adaUid)) << "kept while it was away";
  EXPECT_TRUE(Succeeded(back->Ask({{"op", "videoLeave"}})));
  // Had tom been dropped meanwhile, an offline message with reason 1 would have reached mira
  // before this one.
  EXPECT_EQ(NextVideo(mira), Offline(tomUid, 0)) << "still there to quit, never dropped";
}

}  // namespace
}  // namespace vesk::testing
