// vesk-server's settings file (--config), where the command line wins, and a
// clear reason for anything it cannot take; the options' own values are
// tested with the protocol's parts.
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/services/backend/temp_folder.h"

namespace vesk::server {
namespace {

// Runs the parser on arguments and on settings files written to a temporary folder. A result is
// either the parsed settings or the message explaining the refusal.
class ServerCommandLine : public ::testing::Test {
 protected:
  // A settings file of the test holding `text`; its path.
  std::string Config(const std::string& text, const std::string& name = "vesk-server.conf") {
    const std::filesystem::path file = folder_.Path() / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is used. Writing to a name again replaces the old content.
    std::ofstream(file) << text;
    return file.string();
  }
  static std::variant<CommandLine, std::string> Parse(const std::vector<std::string>& args) {
    // The parser gets views into args, which for most callers end with the statement, so a result
    // that is kept must own its text.
    return ParseCommandLine(std::vector<std::string_view>(args.begin(), args.end()));
  }
  testing::TempFolder folder_;
};

// The file mixes spellings that must all be accepted: comments, an empty line, padding around key
// and value, no spaces at all, and a Windows line end after 2500.
TEST_F(ServerCommandLine, ASettingsFileSetsWhatTheCommandLineDoesNotOverride) {
  const std::string config = Config(
      "# the package's settings\n"
      "listen = 0.0.0.0:7300\n"
      "\n"
      "  data-dir =  /var/lib/vesk-server  \n"
      "heartbeat-ms=2500\r\n"
      "recover = true\n"
      "janus = ws://127.0.1.1:8188\n"
      "   # tls-cert = /etc/ssl/certs/vesk.pem\n");
  // --config is read first wherever it stands.
  const auto parsed = Parse({"--listen", "127.0.0.1:0", "--config", config, "--threads", "2"});
  // Gtest evaluates the streamed part only on failure, when the variant does hold a message; on
  // success this get would throw.
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
  const CommandLine& line = std::get<CommandLine>(parsed);
  EXPECT_EQ(line.settings.host, "127.0.0.1");
  EXPECT_EQ(line.settings.port, 0);
  EXPECT_EQ(line.dataDir, "/var/lib/vesk-server");
  EXPECT_EQ(line.settings.heartbeat.count(), 2500);
  EXPECT_EQ(line.settings.networkThreads, 2u);
  EXPECT_TRUE(line.recover);
  EXPECT_EQ(line.settings.janus, "ws://127.0.1.1:8188");
  // The setting stands behind an indented #, which makes the line a comment, so nothing is set.
  EXPECT_TRUE(line.settings.tlsCertificate.empty());
  // Named neither in the file nor in the arguments, so this is the default.
  EXPECT_EQ(line.store, "sqlite");

  const auto shared = Parse({"--data-dir", "d", "--config",
                             Config("store = redis://10.0.0.5:6380\nredis-fsync = always\n", "r.conf")});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(shared)) << std::get<std::string>(shared);
  EXPECT_EQ(std::get<CommandLine>(shared).store, "redis://10.0.0.5:6380");
  EXPECT_EQ(std::get<CommandLine>(shared).redisFsync, "always");

  // An explicit false is a valid value and not an error; the next test shows that "yes" is
  // refused.
  const auto cleared = Parse({"--config", Config("recover = false\ndata-dir = d\n", "b.conf")});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(cleared));
  EXPECT_FALSE(std::get<CommandLine>(cleared).recover);
}

TEST_F(ServerCommandLine, RefusesWhatItCannotTakeAndSaysWhere) {
  const std::string good = Config("data-dir = d\n", "good.conf");
  struct Case {
    std::vector<std::string> args;
    // Empty means that no file is written and no --config is added.
    std::string file;  // a settings file's text, given with --config
    std::string says;  // FILE stands for the settings file's path
  };
  const std::vector<Case> cases = {
      {{"--bogus", "1"}, "", "unknown option --bogus"},
      {{"--data-dir", "d", "--threads", "0"}, "", "bad value for --threads: 0"},
      {{"--config", good, "--config", good}, "", "--config is given twice"},
      {{"--config"}, "", "--config needs a value"},
      {{}, "data-dir = d\nlisten 127.0.0.1:1\n", "FILE: line 2: not a \"key = value\" line"},
      {{}, "= 1\n", "FILE: line 1: a value without a key"},
      {{}, "data-dir =\n", "FILE: line 1: data-dir has no value"},
      {{}, "data-dir = d\nport = 1\n", "FILE:2: unknown setting \"port\""},
      {{}, "config = other.conf\n", "FILE:1: unknown setting \"config\""},
      {{}, "data-dir = a\ndata-dir = b\n", "FILE:2: data-dir is set twice"},
      {{}, "heartbeat-ms = soon\n", "FILE:1: bad value for heartbeat-ms: soon"},
      {{}, "recover = yes\n", "FILE:1: bad value for recover: yes"},
      {{"--data-dir", "d", "--store", "redis://:6379"}, "", "bad value for --store: redis://:6379"},
      {{"--data-dir", "d", "--store", "mysql://h:1"}, "", "bad value for --store: mysql://h:1"},
      {{}, "data-dir = d\nredis-fsync = never\n", "FILE:2: bad value for redis-fsync: never"},
      // A device reaches Janus only through a plain WebSocket.
      {{"--data-dir", "d", "--janus", "http://127.0.0.1:8088"}, "",
       "bad value for --janus: http://127.0.0.1:8088"},
      {{}, "janus = ws://\n", "FILE:1: bad value for janus: ws://"},
      {{"--config", (folder_.Path() / "missing.conf").string()}, "",
       (folder_.Path() / "missing.conf").string() + ": cannot be read (No such file or directory)"},
      {{}, std::string(70 * 1024, '#'), "FILE: larger than a settings file can be"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::string says = c.says;
    if (!c.file.empty()) {
      // The same name is used for every case, so each file replaces the one before.
      const std::string file = Config(c.file, "case.conf");
      args.insert(args.begin(), {"--config", file});
      // The messages of all cases with a file begin with the four letters FILE, which give way to
      // the real path: "FILE:2: data-dir is set twice" becomes the path followed by ":2: data-dir
      // is set twice".
      says.replace(0, 4, file);
    }
    SCOPED_TRACE(says);
    const auto parsed = Parse(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), says);
  }
}

TEST_F(ServerCommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(help.rfind(UsageText(), 0), 0u) << "the usage first";
  for (const char* option :
       {"--listen", "--data-dir", "--tls-cert", "--tls-key", "--video-grace-ms", "--janus",
        "--heartbeat-ms",
        "--max-message-bytes", "--max-connections-per-address", "--threads", "--recover",
        "--store", "--redis-fsync", "--config", "--help", "--version"}) {
    // The option must open an indented line of its own; a mention inside another option's
    // description does not count. The space or comma required after it keeps a longer option with
    // the same beginning from passing for it.
    const std::string start = "\n  " + std::string(option);
    EXPECT_TRUE(help.find(start + " ") != std::string::npos ||
                help.find(start + ",") != std::string::npos)
        << option;
  }
  // Neither needs the settings a run does.
  for (const char* option : {"--help", "--version"}) {
    ASSERT_TRUE(std::holds_alternative<CommandLine>(Parse({option}))) << option;
  }
}

}  // namespace
}  // namespace vesk::server
