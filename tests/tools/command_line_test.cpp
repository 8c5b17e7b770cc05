#include "tools/command_line.h"

#include <gtest/gtest.h>

namespace vesk::tools {
namespace {

TEST(CommandLine, ReadsTheRunOptions) {
  const auto parsed = ParseCommandLine(
      {"--headless", "--frames", "120", "--devices", "3", "--seed", "7", "--data-dir", "/tmp/x"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.commandLine.headless);
  EXPECT_EQ(parsed.commandLine.frames, 120);
  EXPECT_EQ(parsed.commandLine.devices, 3);
  EXPECT_EQ(parsed.commandLine.seed, 7u);
  EXPECT_EQ(parsed.commandLine.dataDir, "/tmp/x");
  EXPECT_FALSE(parsed.commandLine.recover);
  EXPECT_TRUE(ParseCommandLine({"--recover", "--headless"}).commandLine.recover);
}

TEST(CommandLine, ReadsThePartyOptions) {
  const auto parsed = ParseCommandLine({"--headless", "--devices", "4", "--bots", "4", "--games",
                                        "3", "--trace", "moves.jsonl", "--dump-db", "db.json"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.commandLine.bots, 4);
  EXPECT_EQ(parsed.commandLine.games, 3);
  EXPECT_EQ(parsed.commandLine.traceFile, "moves.jsonl");
  EXPECT_EQ(parsed.commandLine.dumpDbFile, "db.json");
  EXPECT_EQ(ParseCommandLine({}).commandLine.bots, 0);
  EXPECT_EQ(ParseCommandLine({}).commandLine.games, 1);
}

TEST(CommandLine, RejectsBadInputWithAClearReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames takes a whole number of frames, not \"ten\""},
      {{"--frames", "-1"}, "--frames takes a whole number of frames, not \"-1\""},
      {{"--devices", "6"}, "--devices takes 1 to 5, not \"6\""},
      {{"--seed", "1x"}, "--seed takes a whole number, not \"1x\""},
      {{"--fly"}, "unknown argument \"--fly\""},
      {{"--bots", "6"}, "--bots takes 0 to 5, not \"6\""},
      {{"--devices", "2", "--bots", "3"}, "--bots cannot be more than --devices"},
      {{"--games", "0"}, "--games takes 1 to 10000, not \"0\""},
      {{"--trace"}, "--trace needs a value"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error);
}

}  // namespace
}  // namespace vesk::tools
