/*
 * Exercises the video service through its public calls: connections join a channel, publish
 * frames, switch cameras, and learn about one another by polling for events. A poll hands over the
 * waiting events and leaves the queue empty, so many tests poll once just to discard join events
 * before the action they check. Events are turned into short strings, which lets a whole queue be
 * compared in order. The fixture's tests run on a manual clock, so time passes only when a test
 * advances it; the closing test uses real threads instead.
 */
#include "services/video/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vesk::services::video {
namespace {

using namespace std::chrono_literals;

// Builds a buffer of four bytes per pixel, all set to value: Pixels(2, 2, 1) holds 16 ones. The
// cast comes first so that the product is computed in size_t. A zero width gives an empty buffer,
// not a null pointer.
std::shared_ptr<const std::vector<std::uint8_t>> Pixels(int width, int height, std::uint8_t value) {
  return std::make_shared<const std::vector<std::uint8_t>>(
      static_cast<std::size_t>(width) * height * 4, value);
}

// Readable event lists: "joined 5", "user 7", "offline 7 dropped", "lost".
std::vector<std::string> Describe(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (auto* e = std::get_if<JoinSucceeded>(&event)) {
      out.push_back("joined " + std::to_string(e->uid));
    } else if (auto* e = std::get_if<UserJoined>(&event)) {
      out.push_back("user " + std::to_string(e->uid));
    } else if (auto* e = std::get_if<UserOffline>(&event)) {
      const char* reason = e->reason == OfflineReason::Quit ? " quit" : " dropped";
      out.push_back("offline " + std::to_string(e->uid) + reason);
    } else if (auto* e = std::get_if<CameraChanged>(&event)) {
      out.push_back("camera " + std::to_string(e->uid) + (e->on ? " on" : " off"));
    } else {
      // The fallback takes whatever the branches above don't name, so a new event type would also
      // read as "lost" until it gets its own branch.
      out.push_back("lost");
    }
  }
  return out;
}

// Builds expected strings in the form Describe produces; callers append " quit" or " dropped" for
// offline events.
std::string S(const char* what, Uid uid) {
  return std::string(what) + " " + std::to_string(uid);
}

class VideoServiceTest : public ::testing::Test {
 protected:
  // Connects and joins channel; returns the connection and its uid.
  std::pair<ConnectionId, Uid> Joined(const std::string& channel = "12345678") {
    const ConnectionId connection = service.Connect();
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a pair can't do.
    EXPECT_TRUE(service.Join(connection, channel, 0).ok());
    // This empties only the joiner's own queue. Members who joined earlier still have its "user"
    // event waiting until the test polls them.
    const auto events = service.Poll(connection);
    EXPECT_FALSE(events.empty());
    const Uid uid = std::get<JoinSucceeded>(events.front()).uid;
    return {connection, uid};
  }

  // Must stay declared before service: members are initialised in declaration order, and service
  // is constructed from this pointer.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Service service{clock};
};

TEST_F(VideoServiceTest, JoinAssignsUniqueUidsAndIntroducesEveryone) {
  std::vector<ConnectionId> connections;
  for (int i = 0; i < 5; ++i) {
    connections.push_back(service.Connect());
    ASSERT_TRUE(service.Join(connections.back(), "12345678", 0).ok());
  }
  std::vector<std::vector<std::string>> told;
  std::vector<Uid> uids;
  // Polling starts only after all five have joined, so each queue holds both the earlier and the
  // later participants.
  for (ConnectionId connection : connections) {
    const auto events = service.Poll(connection);
    ASSERT_FALSE(events.empty());
    uids.push_back(std::get<JoinSucceeded>(events.front()).uid);
    told.push_back(Describe(events));
  }
  // Zero is what Join is given when the caller leaves the choice to the service, so it must not
  // come back as a real uid.
  EXPECT_EQ(std::count(uids.begin(), uids.end(), 0u), 0);
  EXPECT_EQ(std::set<Uid>(uids.begin(), uids.end()).size(), uids.size());
  // Each joiner first learns its uid, then those already there in joining
  // order, then those who came after.
  for (std::size_t i = 0; i < uids.size(); ++i) {
    std::vector<std::string> expected{S("joined", uids[i])};
    for (std::size_t j = 0; j < uids.size(); ++j) {
      // Earlier and later joiners together are simply everyone else in joining order: participant
      // 2 expects users 0, 1, 3, 4.
      if (j != i) expected.push_back(S("user", uids[j]));
    }
    EXPECT_EQ(told[i], expected) << "participant " << i;
  }
}

TEST_F(VideoServiceTest, RequestedUidIsHonouredUnlessTaken) {
  const ConnectionId first = service.Connect();
  const ConnectionId second = service.Connect();
  const ConnectionId elsewhere = service.Connect();
  ASSERT_TRUE(service.Join(first, "12345678", 42).ok());
  EXPECT_EQ(Describe(service.Poll(first)), std::vector<std::string>{"joined 42"});

  EXPECT_FALSE(service.Join(second, "12345678", 42).ok());
  EXPECT_TRUE(service.Poll(first).empty());                   // nobody was announced
  EXPECT_TRUE(service.Join(elsewhere, "87654321", 42).ok());  // unique per channel only
}

TEST(VideoServiceSeed, TheSameSeedGivesTheSameJoinsTheSameUids) {
  // Each call builds a fresh service, so the seed is the only thing that can differ between two
  // runs.
  auto uidsOf = [](std::uint32_t seed) {
    Service service(std::make_shared<ManualClock>(), seed);
    std::vector<Uid> uids;
    for (const char* channel : {"12345678", "12345678", "87654321", "12345678"}) {
      const ConnectionId connection = service.Connect();
      EXPECT_TRUE(service.Join(connection, channel, 0).ok());
      uids.push_back(std::get<JoinSucceeded>(service.Poll(connection).front()).uid);
    }
    return uids;
  };
  EXPECT_EQ(uidsOf(5), uidsOf(5));
  EXPECT_NE(uidsOf(5), uidsOf(6));
}

TEST_F(VideoServiceTest, LeavingTellsTheOthersQuitAndDropsWhatWasQueued) {
  auto [a, uidA] = Joined();
  auto [b, uidB] = Joined();
  // Discards "user B", so the later poll of a shows only C arriving and B leaving.
  service.Poll(a);
  auto [c, uidC] = Joined();  // b has "user C" waiting

  ASSERT_TRUE(service.Leave(b).ok());
  EXPECT_TRUE(service.Poll(b).empty());
  EXPECT_EQ(Describe(service.Poll(a)),
            (std::vector<std::string>{S("user", uidC), S("offline", uidB) + " quit"}));
  EXPECT_EQ(Describe(service.Poll(c)), std::vector<std::string>{S("offline", uidB) + " quit"});

  // The same connection can join again later.
  ASSERT_TRUE(service.Join(b, "12345678", 0).ok());
  // Three events: its own join, then a and c, who are still there.
  EXPECT_EQ(Describe(service.Poll(b)).size(), 3u);
  EXPECT_TRUE(service.Leave(b).ok());
  EXPECT_TRUE(service.Leave(b).ok());  // in no channel: nothing to do
}

TEST_F(VideoServiceTest, SilentParticipantIsDroppedAfterFiveSeconds) {
  auto [quiet, uidQuiet] = Joined();
  auto [talker, uidTalker] = Joined();
  auto [publisher, uidPublisher] = Joined();
  service.Poll(quiet);
  service.Poll(talker);
  service.Poll(publisher);

  // One millisecond short of the limit nobody is dropped. This poll also renews talker, while
  // quiet was last heard at 0 ms and reaches exactly 5000 ms after the next step.
  clock->Advance(4999ms);
  EXPECT_TRUE(service.Poll(talker).empty());
  EXPECT_TRUE(service.Publish(publisher, Frame{2, 2, Pixels(2, 2, 1)}).ok());
  clock->Advance(1ms);
  // quiet has said nothing for 5 s; the publisher's frame was its sign of life.
  EXPECT_EQ(Describe(service.Poll(talker)),
            std::vector<std::string>{S("offline", uidQuiet) + " dropped"});
  // Has to follow talker's poll, which is where the drop shows up. The dropped side is told "lost"
  // and not its own "offline".
  EXPECT_EQ(Describe(service.Poll(quiet)), std::vector<std::string>{"lost"});
  EXPECT_FALSE(service.LatestFrame(talker, uidQuiet));
  EXPECT_TRUE(service.LatestFrame(talker, uidPublisher));
}

TEST_F(VideoServiceTest, CutConnectionLosesEverythingAndIsDroppedLater) {
  auto [victim, uidVictim] = Joined();
  auto [other, uidOther] = Joined();
  service.Poll(victim);
  // Gives other a real frame, so the refused LatestFrame below is due to the cut and not to a lack
  // of frames.
  ASSERT_TRUE(service.Publish(other, Frame{2, 2, Pixels(2, 2, 9)}).ok());

  service.CutConnection(victim);
  EXPECT_EQ(Describe(service.Poll(victim)), std::vector<std::string>{"lost"});
  // Nothing passes either way any more, a leave included.
  EXPECT_FALSE(service.Publish(victim, Frame{2, 2, Pixels(2, 2, 1)}).ok());
  EXPECT_FALSE(service.Leave(victim).ok());
  EXPECT_FALSE(service.LatestFrame(victim, uidOther));
  service.Disconnect(victim);
  EXPECT_TRUE(service.Poll(victim).empty());
  // Neither the cut nor the Disconnect after it is announced at once; the others hear of it only
  // through the timeout.
  EXPECT_TRUE(service.Poll(other).empty());

  clock->Advance(Service::kDropAfter);
  // By now other has been silent for just as long as victim, yet it gets the event and not "lost":
  // a poll counts as the caller's sign of life before silent participants are dropped.
  EXPECT_EQ(Describe(service.Poll(other)),
            std::vector<std::string>{S("offline", uidVictim) + " dropped"});
}

TEST_F(VideoServiceTest, LatestFrameIsSharedNotCopied) {
  auto [viewer, uidViewer] = Joined();
  auto [publisher, uidPublisher] = Joined();
  auto [stranger, uidStranger] = Joined("87654321");
  EXPECT_FALSE(service.LatestFrame(viewer, uidPublisher));  // nothing published yet

  const auto first = Pixels(4, 2, 10);
  const auto second = Pixels(4, 2, 20);
  ASSERT_TRUE(service.Publish(publisher, Frame{4, 2, first}).ok());
  // Kept across the second Publish to show that a frame already handed out goes on pointing at its
  // own pixels.
  const Frame seenFirst = service.LatestFrame(viewer, uidPublisher);
  ASSERT_TRUE(service.Publish(publisher, Frame{4, 2, second}).ok());
  const Frame seenSecond = service.LatestFrame(viewer, uidPublisher);

  // Compares addresses, not contents, so a copy with equal bytes would fail.
  EXPECT_EQ(seenFirst.rgba.get(), first.get());
  EXPECT_EQ(seenSecond.rgba.get(), second.get());
  EXPECT_EQ(seenSecond.width, 4);
  EXPECT_EQ(seenSecond.height, 2);
  // The published frames set no serial; the service supplies one that grows, letting a viewer tell
  // a new frame from one already seen.
  EXPECT_GT(seenSecond.serial, seenFirst.serial);
  EXPECT_FALSE(service.LatestFrame(stranger, uidPublisher));  // another channel
}

TEST_F(VideoServiceTest, BadRequestsAreRefusedAndChangeNothing) {
  auto [member, uidMember] = Joined();
  const ConnectionId outsider = service.Connect();
  const std::string tooLong(65, '1');

  // Refused names: empty, 65 characters long, containing a control character, and containing
  // non-ASCII bytes.
  for (const std::string& name :
       {std::string(), tooLong, std::string("12\n45678"), std::string("caf\xc3\xa9")}) {
    EXPECT_FALSE(service.Join(outsider, name, 0).ok()) << name;
  }
  EXPECT_FALSE(service.Join(999, "12345678", 0).ok());     // unknown connection
  EXPECT_FALSE(service.Join(member, "87654321", 0).ok());  // already in a channel

  // 4 x 3 x 4 = 48 bytes, where a 4 x 4 frame needs 64.
  const Frame wrongSize{4, 4, Pixels(4, 3, 0)};
  const Frame noPixels{4, 4, nullptr};
  // The empty buffer matches the zero width, so only the size itself can be the reason for
  // refusal.
  const Frame noSize{0, 4, Pixels(0, 4, 0)};
  for (const Frame& frame : {wrongSize, noPixels, noSize}) {
    EXPECT_FALSE(service.Publish(member, frame).ok());
  }
  EXPECT_FALSE(service.Publish(outsider, Frame{1, 1, Pixels(1, 1, 0)}).ok());  // in no channel
  EXPECT_FALSE(service.LatestFrame(member, uidMember));
  // Joined already emptied this queue, so anything found here would come from a refused call.
  EXPECT_TRUE(service.Poll(member).empty());
}

TEST_F(VideoServiceTest, ACameraOffIsToldToTheOthersOnceAndToEveryLaterJoiner) {
  auto [ada, uidAda] = Joined();
  auto [bo, uidBo] = Joined();
  service.Poll(ada);
  ASSERT_TRUE(service.SetCamera(bo, false).ok());
  ASSERT_TRUE(service.SetCamera(bo, false).ok());  // no news
  EXPECT_EQ(Describe(service.Poll(ada)),
            std::vector<std::string>{"camera " + std::to_string(uidBo) + " off"});
  EXPECT_TRUE(service.Poll(bo).empty());

  const ConnectionId late = service.Connect();
  ASSERT_TRUE(service.Join(late, "12345678", 0).ok());
  const auto told = Describe(service.Poll(late));
  // Its own join, two users, and bo's camera right after bo. Nothing is said about ada, whose
  // camera was never switched off.
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[1], S("user", uidAda));
  EXPECT_EQ(told[2], S("user", uidBo));
  EXPECT_EQ(told[3], "camera " + std::to_string(uidBo) + " off");

  ASSERT_TRUE(service.SetCamera(bo, true).ok());
  // Only the last event is checked because "user" for the late joiner is queued ahead of it.
  EXPECT_EQ(Describe(service.Poll(ada)).back(), "camera " + std::to_string(uidBo) + " on");
  EXPECT_FALSE(service.SetCamera(service.Connect(), false).ok());  // in no channel
  EXPECT_FALSE(service.SetCamera(999, false).ok());
}

// Devices on their own threads join, publish, watch and leave at once.
TEST(VideoServiceThreads, ConcurrentParticipantsStayConsistent) {
  Service service;
  constexpr int kDevices = 6;
  constexpr int kRounds = 30;
  std::vector<std::thread> threads;
  // Sized before the threads start and written by each thread only at its own index, so it needs
  // no lock; it is read after they are joined.
  std::vector<int> joins(kDevices, 0);
  for (int d = 0; d < kDevices; ++d) {
    threads.emplace_back([&service, &joins, d] {
      const ConnectionId connection = service.Connect();
      for (int round = 0; round < kRounds; ++round) {
        // A refused join isn't reported here but leaves joins[d] below kRounds, which the final
        // check catches.
        if (!service.Join(connection, "12345678", 0).ok()) continue;
        std::set<Uid> others;
        for (int i = 0; i < 10; ++i) {
          service.Publish(connection, Frame{8, 8, Pixels(8, 8, static_cast<std::uint8_t>(i))});
          for (const auto& event : service.Poll(connection)) {
            if (std::holds_alternative<JoinSucceeded>(event)) ++joins[d];
            // Applying arrivals and departures in event order keeps others equal to the members
            // this device has been told about.
            if (auto* e = std::get_if<UserJoined>(&event)) others.insert(e->uid);
            if (auto* e = std::get_if<UserOffline>(&event)) others.erase(e->uid);
          }
          for (Uid uid : others) {
            const Frame frame = service.LatestFrame(connection, uid);
            // An empty frame is fine: the peer may not have published yet, or may have left since
            // the poll.
            if (frame) {
              EXPECT_EQ(frame.rgba->size(), 8u * 8 * 4);
            }
          }
        }
        // Needed before the next round, since Join is refused while the connection is still in a
        // channel.
        service.Leave(connection);
      }
      service.Disconnect(connection);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int d = 0; d < kDevices; ++d) EXPECT_EQ(joins[d], kRounds) << "device " << d;
}

}  // namespace
}  // namespace vesk::services::video
