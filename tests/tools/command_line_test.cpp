/*
 * Tests the command line at two levels. The CommandLine tests call ParseCommandLine and look at
 * the fields it fills or the one error text it returns. The VeskProgram tests start the built
 * program through ChildProcess and check its exit code and both output streams. Error texts are
 * compared in full, so a change of wording in the parser has to be made here as well.
 */
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace vesk::tools {
namespace {

TEST(CommandLine, ReadsTheRunOptions) {
  const auto parsed = ParseCommandLine(
      {"--headless", "--frames", "120", "--devices", "3", "--seed", "7", "--data-dir", "/tmp/x"});
  // Asserted first, since the fields mean little after a failed parse.
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.commandLine.headless);
  EXPECT_EQ(parsed.commandLine.frames, 120);
  EXPECT_EQ(parsed.commandLine.devices, 3);
  EXPECT_EQ(parsed.commandLine.seed, 7u);
  EXPECT_EQ(parsed.commandLine.dataDir, "/tmp/x");
  EXPECT_FALSE(parsed.commandLine.recover);
  // Recovery is off unless asked for, as the line above shows, and may come before other flags.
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
  // An empty command line shows the defaults: no bots, and one game.
  EXPECT_EQ(ParseCommandLine({}).commandLine.bots, 0);
  EXPECT_EQ(ParseCommandLine({}).commandLine.games, 1);
}

TEST(CommandLine, ReadsTheServerOptions) {
  const auto parsed =
      ParseCommandLine({"--headless", "--server", "wss://example.test:7300", "--server-certificate",
                        "cert.pem", "--bots", "1", "--join", "12345678", "--players", "3"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.commandLine.server, "wss://example.test:7300");
  EXPECT_EQ(parsed.commandLine.serverCertificate, "cert.pem");
  EXPECT_EQ(parsed.commandLine.joinCode, "12345678");
  EXPECT_EQ(parsed.commandLine.players, 3);
  // Joining leaves createRoom unset; the second command line sets it, because the two exclude each
  // other.
  EXPECT_FALSE(parsed.commandLine.createRoom);
  EXPECT_TRUE(
      ParseCommandLine({"--server", "ws://127.0.0.1:1", "--bots", "1", "--create"}).commandLine.createRoom);
}

// Covers values of the wrong form, values out of range, and flags that are fine alone but not
// together.
TEST(CommandLine, RejectsBadInputWithAClearReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Numbers must be digits to the end: "1x" is refused although it starts with one. Ports are
  // tried on both sides of 1 to 65535, with 0 and 99999. Two devices and three bots are each in
  // range, so only the comparison of the two can refuse them. "--join 1234" also lacks a server,
  // yet the fault in its value is the one reported.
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
      {{"--server", "http://host:1"}, "--server: a server address starts with ws:// or wss://"},
      {{"--server", "ws://host"}, "--server: a server address names its host and port (ws://HOST:PORT)"},
      {{"--server", "ws://host:0"}, "--server: the port of a server address is a number from 1 to 65535"},
      {{"--server", "ws://host:99999"}, "--server: the port of a server address is a number from 1 to 65535"},
      {{"--server", "ws://a b:1"}, "--server: the host of a server address is a name or an IP address"},
      {{"--join", "1234"}, "--join takes a room code of 8 digits, not \"1234\""},
      {{"--players", "6"}, "--players takes 2 to 5, not \"6\""},
      {{"--create"}, "--create, --join and --players are for a party on a server (--server URL)"},
      {{"--server", "ws://h:1", "--create", "--join", "12345678"},
       "--create and --join cannot go together"},
      {{"--server", "ws://h:1", "--bots", "1"},
       "a party on a server either creates its room (--create) or joins one (--join CODE)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error);
}

// Ties the help text to the parser through a list kept by hand: a flag added to the parser is
// checked here only once it is added to the list.
TEST(CommandLine, HelpNamesEveryFlagTheParserTakes) {
  // Every flag, with a value it takes.
  const std::vector<std::vector<std::string>> flags = {
      {"--headless"}, {"--frames", "1"}, {"--devices", "2"}, {"--seed", "1"},
      {"--data-dir", "d"}, {"--screenshot", "s.png"}, {"--recover"}, {"--bots", "1"},
      {"--games", "2"}, {"--trace", "t"}, {"--dump-db", "d"}, {"--reset-password", "T"},
      {"--server", "ws://h:1"}, {"--server-certificate", "c"}, {"--create"},
      {"--join", "12345678"}, {"--players", "2"}, {"--help"}, {"-h"}, {"--version"},
      {"--janus", "ws://h:8188"}, {"--ice-address", "127.0.1.1"}, {"--video-log", "v"},
  };
  const std::string help = HelpText();
  // The same usage text follows an error, so help has to begin with it word for word.
  EXPECT_EQ(help.rfind(UsageText(), 0), 0u) << "the usage first";
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.front());
    // Only an unknown flag counts as a failure. A lone "--join 12345678" is still an error for
    // want of a server, but its text shows that the parser knows the flag.
    EXPECT_EQ(ParseCommandLine(flag).error.find("unknown argument"), std::string::npos);
    // At the start of a line of the list, or after the flag it is short for.
    const std::string& name = flag.front();
    // Accepts a line beginning "  --frames ", one beginning "  -h,", or ", --help " after a short
    // form. The space or comma after the name matters: without it "--server" would be found in
    // "--server-certificate".
    const bool listed = help.find("\n  " + name + " ") != std::string::npos ||
                        help.find("\n  " + name + ",") != std::string::npos ||
                        help.find(", " + name + " ") != std::string::npos;
    EXPECT_TRUE(listed) << help;
  }
  EXPECT_TRUE(ParseCommandLine({"--version"}).commandLine.version);
}

// The program itself, as a person runs it.
struct ProgramRun {
  // Stays apart from real exit codes: -1 means that the program did not start or was still running
  // after 30 seconds.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end with the two streams in separate files. The folder is declared
// before the process, so it is destroyed after it, when the program has been killed if need be.
// The texts are copied into the result because the files go with the folder.
ProgramRun RunVesk(const std::vector<std::string>& args) {
  testing::TempFolder folder;
  testing::ChildProcess program(VESK_PROGRAM, args, folder / "out", folder / "err");
  ProgramRun run;
  // A death by signal is not -1 but 128 plus the signal, as ChildProcess::Wait gives it.
  run.exitCode = program.Wait(std::chrono::seconds(30)).value_or(-1);
  run.out = program.Output();
  run.err = program.Errors();
  return run;
}

// A bad command line exits with 2, which sets it apart from the 1 of a database that cannot be
// used.
TEST(VeskProgram, ABadCommandLineSaysWhatIsWrongThenTheUsageAndExits2) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Goes through the whole program, so it also shows that parse errors end it before anything else
  // is printed. "--version now" covers a stray word after a flag that takes no value.
  const Case cases[] = {
      {{"--fly"}, "unknown argument \"--fly\""},
      {{"--headless", "--frames"}, "--frames needs a value"},
      {{"--devices", "0"}, "--devices takes 1 to 5, not \"0\""},
      {{"--seed", "-3"}, "--seed takes a whole number, not \"-3\""},
      {{"--devices", "2", "--bots", "3"}, "--bots cannot be more than --devices"},
      {{"--server", "ws://host"}, "--server: a server address names its host and port (ws://HOST:PORT)"},
      {{"--join", "12"}, "--join takes a room code of 8 digits, not \"12\""},
      {{"--server", "ws://h:1", "--janus", "http://h:8088"},
       "--janus takes ws://HOST:PORT, not \"http://h:8088\""},
      {{"--janus", "ws://h:8188"},
       "--janus and --ice-address are for live video on a server (--server URL)"},
      {{"--version", "now"}, "unknown argument \"now\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramRun run = RunVesk(c.args);
    EXPECT_EQ(run.exitCode, 2);
    // Compared as a whole: the reason on one line, then the usage, and nothing before or after.
    EXPECT_EQ(run.err, "vesk: " + std::string(c.says) + "\n" + UsageText());
    EXPECT_EQ(run.out, "");
  }
}

// Help that was asked for is a result and not an error, so it exits with 0 and leaves standard
// error empty.
TEST(VeskProgram, HelpAndVersionGoToStandardOutput) {
  const ProgramRun help = RunVesk({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, HelpText());
  const ProgramRun version = RunVesk({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The adjacent literals are joined by the compiler, so VESK_VERSION has to be defined as a
  // string literal.
  EXPECT_EQ(version.out, "vesk " VESK_VERSION "\n");
  // Joining both error texts lets one check cover the two runs.
  EXPECT_EQ(help.err + version.err, "");
}

}  // namespace
}  // namespace vesk::tools
