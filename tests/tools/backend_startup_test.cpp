/*
 * Tests what happens at start when the database cannot be used: one line that says why, no
 * service, and a way out through recovery. The first test calls StartBackend directly and reads
 * the stream it was given; the second runs the built program through a shell and looks at its exit
 * code and output. Both plant the same damaged file with DamagedDataDir and use MovedAside to see
 * whether recovery has put it away. Within each test the order matters, since the refused starts
 * need the damaged file that recovery then takes away.
 */
#include "tools/backend_startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "records/rules/room_rules.h"
#include "services/backend/service.h"
#include "tests/support/temp_folder.h"

namespace vesk::tools {
namespace {

namespace fs = std::filesystem;

// A database that is not one, where the program keeps its own.
fs::path DamagedDataDir(const testing::TempFolder& folder) {
  const fs::path data = folder.path() / "data";
  fs::create_directories(data / "services" / "backend");
  // 4096 question marks lack the header of an SQLite file, which gives the "file is not a
  // database" expected below. The stream is a temporary, so the file is written and closed by the
  // end of this statement.
  std::ofstream(data / "services" / "backend" / "backend.sqlite3") << std::string(4096, '?');
  return data;
}

// Counts the files whose name begins with the damaged prefix: rfind from position 0 can match only
// there, and each comparison adds 0 or 1.
std::size_t MovedAside(const fs::path& folder) {
  std::size_t moved = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    moved += entry.path().filename().string().rfind("backend.sqlite3.damaged-", 0) == 0;
  }
  return moved;
}

services::backend::ServiceSettings Settings(const fs::path& dataFolder) {
  services::backend::ServiceSettings settings;
  settings.rules = std::make_shared<RoomRules>();
  settings.dataFolder = dataFolder;
  settings.minimumPasswordHashCost = true;
  // Drops the log, so that the tests look only at what StartBackend writes to err.
  settings.log = [](std::string_view) {};
  return settings;
}

TEST(StartBackend, ADatabaseThatCannotBeUsedStopsTheProgramWithOneLine) {
  testing::TempFolder folder;
  const fs::path backend = DamagedDataDir(folder) / "services" / "backend";
  std::ofstream(folder.path() / "a-file") << "not a folder";
  struct Case {
    const char* name;
    fs::path dataFolder;
    const char* says;
    bool hintsRecovery;
  };
  // Only the damaged file can be helped by recovery, so only that case expects the hint; a data
  // folder that is a plain file must not suggest it.
  const Case cases[] = {
      {"a damaged database", backend, "file is not a database", true},
      {"a data folder that is a file", folder.path() / "a-file", "is not a folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    EXPECT_FALSE(StartBackend(Settings(c.dataFolder), err));
    const std::string line = err.str();
    EXPECT_EQ(line.rfind("vesk: cannot use the game's database: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    // The first newline being the last character means exactly one line. An empty text would pass
    // here too, as both sides become npos, but the check of its beginning above fails on it.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    EXPECT_EQ(line.find("--recover") != std::string::npos, c.hintsRecovery) << line;
  }

  // Same folder as the first case, now with recovery allowed: the start succeeds in silence, one
  // file is set aside, and the new account shows that the fresh database takes writes.
  services::backend::ServiceSettings recovering = Settings(backend);
  recovering.recoverDamagedDatabase = true;
  std::ostringstream err;
  const auto service = StartBackend(recovering, err);
  ASSERT_TRUE(service);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(MovedAside(backend), 1u);
  EXPECT_TRUE(service->CreateAccount("mira@example.com", "secret-1").Succeeded());
}

// What the program says and how it ends, run as a user runs it.
struct Outcome {
  // Stays -1 when the pipe cannot be opened, and is set to -1 when the shell did not exit
  // normally.
  int exitCode = -1;
  std::string output;
};

Outcome RunVesk(const std::string& arguments) {
  Outcome outcome;
  // popen passes on standard output only, so errors are merged into it; input from /dev/null keeps
  // the program from waiting for a terminal. The text goes through a shell, which is why the
  // callers quote the data folder.
  const std::string command = std::string(VESK_PROGRAM) + " " + arguments + " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    outcome.output.append(buffer, read);
  }
  const int status = ::pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(VeskProgram, StopsAtStartOnADamagedDatabaseAndRecoversWhenAsked) {
  testing::TempFolder folder;
  const fs::path data = DamagedDataDir(folder);
  const std::string dataDir = "--data-dir '" + data.string() + "'";
  // Playing and resetting a password both need the database, so both must stop with the same line.
  for (const std::string& arguments :
       {"--headless --frames 1 " + dataDir, dataDir + " --reset-password TOKEN"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunVesk(arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output.rfind("vesk: cannot use the game's database: ", 0), 0u)
        << outcome.output;
    EXPECT_NE(outcome.output.find("--recover"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << outcome.output;
  }
  // Without --recover the damaged file stays in place, ready for the copy and the recovery below.
  EXPECT_EQ(MovedAside(data / "services" / "backend"), 0u);

  // A headless party keeps a database of its own.
  fs::create_directories(data / "party" / "services" / "backend");
  // Copied before the recovery run, which moves the damaged file away.
  fs::copy_file(data / "services" / "backend" / "backend.sqlite3",
                data / "party" / "services" / "backend" / "backend.sqlite3");
  const Outcome party = RunVesk("--headless --devices 1 --bots 1 " + dataDir);
  EXPECT_EQ(party.exitCode, 1);
  // Looked for anywhere in the output, unlike the game's message above, which must open it.
  EXPECT_NE(party.output.find("vesk: cannot use the party's database: "), std::string::npos)
      << party.output;

  const Outcome recovered = RunVesk("--headless --frames 1 --recover " + dataDir);
  EXPECT_EQ(recovered.exitCode, 0) << recovered.output;
  EXPECT_NE(recovered.output.find("moved it aside to"), std::string::npos) << recovered.output;
  EXPECT_EQ(MovedAside(data / "services" / "backend"), 1u);
  // Run without --recover, so it succeeds only if the recovery left a usable database behind.
  EXPECT_EQ(RunVesk("--headless --frames 1 " + dataDir).exitCode, 0) << "a fresh database";
}

}  // namespace
}  // namespace vesk::tools
