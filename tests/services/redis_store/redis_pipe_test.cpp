#include "services/redis_store/redis_pipe.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/redis_process.h"
#include "tests/support/temp_folder.h"

namespace vesk::services::redis_store {
namespace {

using namespace std::chrono_literals;

// What the callbacks of a pipe were handed, waited for (bounded).
class Answers {
 public:
  RedisPipe::Done Into(std::size_t at) {
    return [this, at](RedisReply reply, const std::string& error) {
      std::lock_guard lock(mutex_);
      texts_.at(at) = reply ? std::string(reply->str ? reply->str : "", reply->len) : "!" + error;
      ++ended_;
      ended_changed_.notify_all();
    };
  }
  explicit Answers(std::size_t count) : texts_(count) {}
  // count: how many were sent, when not all of them.
  bool WaitForAll(std::optional<std::size_t> count = std::nullopt) {
    std::unique_lock lock(mutex_);
    return ended_changed_.wait_for(lock, 20s,
                                   [&] { return ended_ == count.value_or(texts_.size()); });
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::vector<std::string> texts_;
  std::size_t ended_ = 0;
};

class RedisPipeTest : public ::testing::Test {
 protected:
  RedisPipeTest() : redis_(folder_ / "redis") {}
  void SetUp() override { ASSERT_EQ(redis_.StartError(), ""); }

  RedisLink::Options Options() {
    std::string error;
    RedisLink::Options options;
    options.address = *ParseRedisAddress(redis_.Url(), error);
    options.patience = 2s;
    options.timeout = 5s;
    options.log = [](std::string_view) {};
    return options;
  }

  testing::TempFolder folder_;
  testing::RedisProcess redis_;
};

// Eight threads send at once, commands and scripts mixed: every callback
// gets the answer to its own command, though Redis answers them in batches.
// The script is new to Redis, so its first runs go by its text.
TEST_F(RedisPipeTest, EveryCommandOfThreadsSendingAtOnceGetsItsOwnAnswer) {
  const RedisScript echo{"return ARGV[1]"};
  RedisPipe pipe(Options());
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kEach = 400;
  Answers answers(kThreads * kEach);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < kEach; ++i) {
        const std::size_t at = t * kEach + i;
        const std::string text = "t" + std::to_string(at);
        if (i % 3 == 0) {
          pipe.Script(echo, {}, {text}, answers.Into(at));
        } else {
          pipe.Send({"ECHO", text}, answers.Into(at));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(answers.WaitForAll());
  const std::vector<std::string> texts = answers.Texts();
  for (std::size_t at = 0; at < texts.size(); ++at) {
    ASSERT_EQ(texts[at], "t" + std::to_string(at));
  }
}

// Redis killed with commands owed: each of them is failed, none is left
// waiting, and the next command waits for Redis to come back and gets its
// answer on a new connection; a script Redis forgot is sent by its text.
TEST_F(RedisPipeTest, ARedisKilledFailsWhatItOwedAndTheNextCommandFindsItBack) {
  const RedisScript echo{"return ARGV[1]"};
  RedisPipe pipe(Options());
  Answers first(1);
  pipe.Script(echo, {}, {"before"}, first.Into(0));
  ASSERT_TRUE(first.WaitForAll());
  ASSERT_EQ(first.Texts()[0], "before");

  // Commands go out without a pause until Redis is killed: some are owed
  // when it dies.
  constexpr std::size_t kMost = 200000;
  Answers owed(kMost);
  std::atomic<bool> killed = false;
  std::thread killer([&] {
    std::this_thread::sleep_for(50ms);
    redis_.Kill();
    killed = true;
  });
  std::size_t sent = 0;
  while (!killed && sent < kMost) pipe.Send({"ECHO", "x"}, owed.Into(sent++));
  killer.join();
  ASSERT_TRUE(owed.WaitForAll(sent));
  std::size_t failed = 0;
  const std::vector<std::string> texts = owed.Texts();
  for (std::size_t i = 0; i < sent; ++i) {
    if (texts[i].starts_with("!")) {
      ++failed;
    } else {
      EXPECT_EQ(texts[i], "x");
    }
  }
  EXPECT_GT(failed, 0u);

  redis_.Start();
  ASSERT_EQ(redis_.StartError(), "");
  Answers after(2);
  pipe.Send({"ECHO", "back"}, after.Into(0));
  pipe.Script(echo, {}, {"again"}, after.Into(1));
  ASSERT_TRUE(after.WaitForAll());
  EXPECT_EQ(after.Texts(), (std::vector<std::string>{"back", "again"}));
}

}  // namespace
}  // namespace vesk::services::redis_store
