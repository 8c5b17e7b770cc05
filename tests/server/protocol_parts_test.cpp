// The server's parts that decide order and limits, on their own: the
// outbox, the answer cache, the attempt throttle and the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/answer_cache.h"
#include "server/attempt_throttle.h"
#include "server/command_line.h"
#include "server/outbox.h"
#include "server/thread_mailbox.h"

namespace vesk::server {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> Texts(Outbox& outbox) {
  Outbox::Taken taken = outbox.Take();
  for (const std::string& text : taken.texts) outbox.Written(text.size());
  return taken.texts;
}

services::backend::JsonValue Value(const Json& value) {
  return std::make_shared<const Json>(value);
}

// What a write left at path below a subscription, as its subscribers get it.
std::shared_ptr<const services::backend::Change> Written(std::string path,
                                                         services::backend::JsonValue value) {
  return services::backend::Change::WrittenOnly(std::move(path), std::move(value));
}

TEST(OutboxTest, ASubscriptionsNotificationsWaitForItsAnswerAndStopWhenForgotten) {
  int wakes = 0;
  Outbox outbox(1 << 20, [&wakes] { ++wakes; });
  outbox.Hold(7);
  outbox.Notify(7, 1, Written("a", Value(1)));
  outbox.Notify(7, 2, Written("", nullptr));
  outbox.Notify(8, 1, Written("b", Value(2)));  // a subscription this outbox does not know
  outbox.Send("other answer");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(Texts(outbox), std::vector<std::string>{"other answer"});
  outbox.Send("subscribed", 7);
  outbox.Notify(7, 3, Written("c/d", Value(Json{{"e", true}})));
  EXPECT_EQ(Texts(outbox), (std::vector<std::string>{
                               "subscribed",
                               R"({"sub":7,"seq":1,"path":"a","value":1})",
                               R"({"sub":7,"seq":2,"path":"","value":null})",
                               R"({"sub":7,"seq":3,"path":"c/d","value":{"e":true}})",
                           }));
  outbox.Forget(7);
  outbox.Notify(7, 4, Written("a", Value(1)));
  EXPECT_TRUE(Texts(outbox).empty());
  EXPECT_FALSE(outbox.Take().close);
}

TEST(OutboxTest, PastItsCapWhatWaitsIsDroppedAndTheCloseIsTakenOnce) {
  Outbox outbox(100, [] {});
  outbox.Send(std::string(60, 'a'));
  Outbox::Taken first = outbox.Take();  // taken, not yet written
  ASSERT_EQ(first.texts.size(), 1u);
  outbox.Send(std::string(30, 'b'));
  EXPECT_FALSE(outbox.Closing());
  outbox.Hold(1);
  outbox.Send("answer", 1);
  outbox.Notify(1, 1, Written("", Value(std::string(50, 'c'))));  // made into text when taken
  Outbox::Taken second = outbox.Take();
  EXPECT_TRUE(second.texts.empty()) << "dropped: past the cap";
  ASSERT_TRUE(second.close);
  EXPECT_EQ(second.close->code, 1008);
  EXPECT_EQ(second.close->reason, "slow consumer: more than 100 bytes waiting to be sent");
  outbox.Send("later");
  EXPECT_TRUE(outbox.Take().texts.empty());
  EXPECT_FALSE(outbox.Take().close) << "once";
}

TEST(OutboxTest, WrittenBytesMakeRoomAgain) {
  Outbox outbox(100, [] {});
  for (int i = 0; i < 10; ++i) {
    outbox.Send(std::string(90, 'a'));
    EXPECT_EQ(Texts(outbox).size(), 1u);
  }
  EXPECT_FALSE(outbox.Closing());
}

// A writer that takes only when woken, as a connection's is: whatever is
// added while it takes must either come with what it took or wake it again.
TEST(OutboxTest, AWriterWokenOnlyByItsWakesTakesEverythingAddedFromAnotherThread) {
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  Outbox outbox(1 << 30, [&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_one();
  });
  outbox.Hold(1);
  outbox.Send("subscribed", 1);
  // One at a time with pauses, so that the writer often finds the outbox
  // empty and goes back to waiting for its wake.
  constexpr int kNotifications = 10000;
  std::thread adder([&] {
    for (int seq = 1; seq <= kNotifications; ++seq) {
      outbox.Notify(1, seq, Written("", Value(seq)));
      std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
  });
  std::size_t taken = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken < kNotifications + 1 && std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakes > 0; })) break;
      wakes = 0;
    }
    // Taken until nothing is left, as the connection's writer does; then
    // only a wake brings it back.
    for (std::vector<std::string> texts = Texts(outbox); !texts.empty(); texts = Texts(outbox)) {
      taken += texts.size();
    }
  }
  adder.join();
  EXPECT_EQ(taken, kNotifications + 1u) << "a notification was left with no wake for it";
}

// What a commit hands a network thread comes in one round: the answers
// first, then the writes, so that a connection writes its answer and its
// notification together; and nothing reaches a thread once its context is
// gone.
TEST(ThreadMailboxTest, ARoundRunsItsActionsInOrderThenItsWritesAndNothingAfterTheEnd) {
  auto io = std::make_unique<boost::asio::io_context>(1);
  const std::shared_ptr<network::MailboxStrand> strand =
      boost::asio::use_service<network::ThreadMailbox>(*io).Strand();
  std::vector<std::string> ran;
  std::thread([&] {
    strand->Write([&] { ran.push_back("write 1"); });
    strand->Post([&] {
      ran.push_back("answer 1");
      strand->Write([&] { ran.push_back("write of the next round"); });
    });
    strand->Write([&] { ran.push_back("write 2"); });
    strand->Post([&] { ran.push_back("answer 2"); });
  }).join();
  EXPECT_EQ(io->poll_one(), 1u) << "one post for the round";
  EXPECT_EQ(ran, (std::vector<std::string>{"answer 1", "answer 2", "write 1", "write 2"}));
  io->poll();
  EXPECT_EQ(ran.back(), "write of the next round");
  io.reset();
  strand->Post([&] { ran.push_back("too late"); });
  EXPECT_EQ(ran.back(), "write of the next round");
}

TEST(AnswerCacheTest, ASecondClaimGetsTheFirstsAnswerWhenItComes) {
  AnswerCache cache(2);
  AnswerCache::Ticket first = cache.Claim(5, [](const std::string&) { FAIL(); });
  ASSERT_TRUE(first);
  std::vector<std::string> again;
  EXPECT_FALSE(cache.Claim(5, [&](const std::string& answer) { again.push_back(answer); }));
  EXPECT_TRUE(again.empty()) << "waits while the first is carried out";
  cache.Fill(first, "answer 5");
  EXPECT_EQ(again, std::vector<std::string>{"answer 5"});
  EXPECT_FALSE(cache.Claim(5, [&](const std::string& answer) { again.push_back(answer); }));
  EXPECT_EQ(again.size(), 2u);

  // Past its capacity the oldest is forgotten, still filled for its waiters.
  AnswerCache::Ticket six = cache.Claim(6, nullptr);
  EXPECT_FALSE(cache.Claim(6, [&](const std::string& answer) { again.push_back(answer); }));
  cache.Claim(7, nullptr);
  cache.Claim(8, nullptr);
  cache.Fill(six, "answer 6");
  EXPECT_EQ(again.back(), "answer 6");
  EXPECT_TRUE(cache.Claim(5, nullptr)) << "forgotten: carried out as new";
}

TEST(AttemptThrottleTest, EachKeyIsHeldBackAfterItsAttemptsUntilTheOldestIsAMinuteOld) {
  AttemptThrottle::Clock::time_point now{};
  AttemptThrottle throttle(3, [&now] { return now; });
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(throttle.HeldBack({"address 1", "e-mail a"}));
    throttle.Count({"address 1", "e-mail a"});
    now += std::chrono::seconds(10);
  }
  EXPECT_TRUE(throttle.HeldBack({"e-mail a"}));
  EXPECT_TRUE(throttle.HeldBack({"address 2", "e-mail a"})) << "the e-mail from anywhere";
  EXPECT_TRUE(throttle.HeldBack({"address 1", "e-mail b"})) << "anything from the address";
  EXPECT_FALSE(throttle.HeldBack({"address 2", "e-mail b"}));
  now += std::chrono::seconds(30);  // the first attempt is a minute old
  EXPECT_FALSE(throttle.HeldBack({"address 1", "e-mail a"}));
  throttle.Count({"e-mail a"});
  EXPECT_TRUE(throttle.HeldBack({"e-mail a"}));
  throttle.Forget("e-mail a");
  EXPECT_FALSE(throttle.HeldBack({"e-mail a"}));
}

TEST(CommandLineTest, ListenAddressesTlsPairsAndNumbers) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;  // empty: parsed
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {{"--data-dir", "d"}, "", "127.0.0.1", 7300},
      {{"--data-dir", "d", "--listen", "0.0.0.0:0"}, "", "0.0.0.0", 0},
      {{"--data-dir", "d", "--listen", "[::1]:8080"}, "", "::1", 8080},
      {{"--data-dir", "d", "--listen", ":80"}, "bad value for --listen: :80", "", 0},
      {{"--data-dir", "d", "--listen", "host:-1"}, "bad value for --listen: host:-1", "", 0},
      {{"--listen", "127.0.0.1:1"}, "--data-dir is needed", "", 0},
      {{"--data-dir", "d", "--tls-key", "k"}, "--tls-cert and --tls-key go together", "", 0},
      {{"--data-dir", "d", "--heartbeat-ms", "0"}, "bad value for --heartbeat-ms: 0", "", 0},
      {{"--data-dir", "d", "--threads"}, "--threads needs a value", "", 0},
  };
  for (const Case& c : cases) {
    const std::variant<CommandLine, std::string> parsed = ParseCommandLine(c.args);
    if (!c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.error;
      EXPECT_EQ(std::get<std::string>(parsed), c.error);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<CommandLine>(parsed).settings.host, c.host);
    EXPECT_EQ(std::get<CommandLine>(parsed).settings.port, c.port);
  }
  const auto tuned = ParseCommandLine(
      {"--data-dir", "d", "--video-grace-ms", "250", "--max-message-bytes", "1024", "--recover"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(tuned));
  EXPECT_EQ(std::get<CommandLine>(tuned).settings.videoGrace, std::chrono::milliseconds(250));
  EXPECT_EQ(std::get<CommandLine>(tuned).settings.limits.messageBytes, 1024u);
  EXPECT_TRUE(std::get<CommandLine>(tuned).recover);
}

}  // namespace
}  // namespace vesk::server
