/*
 * Tests what a Platform keeps in its data folder, what its device services record, and that two
 * Platforms stay apart. The persistence tests write through one Platform or store and read through
 * another made on the same folder, so a value can only have come from disk. The damage tests close
 * the Platform, spoil a file, and open a store directly with a Log whose sink is already set,
 * because messages from the opening would otherwise be missed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>

#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// Binary mode keeps the bytes as they are, which the sealed credentials file needs. A file that
// can't be opened gives an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  // Keeps the nine permission bits and drops the file type, so the result compares directly with a
  // value such as 0600.
  return info.st_mode & 0777;
}

TEST(Preferences, SurviveANewPlatformOnTheSameFolder) {
  TestPlatform t;
  auto& prefs = t.platform->Preferences();
  EXPECT_EQ(prefs.GetInt("GameOpened", 0), 0);
  // Asking with a default did not create the key.
  EXPECT_FALSE(prefs.HasKey("GameOpened"));
  prefs.SetInt("GameOpened", 2);
  prefs.SetInt("ShowReview", 1);
  prefs.SetInt("Gone", 5);
  prefs.DeleteKey("Gone");

  t.Reopen();
  auto& again = t.platform->Preferences();
  EXPECT_EQ(again.GetInt("GameOpened", 0), 2);
  EXPECT_EQ(again.GetInt("ShowReview", 0), 1);
  EXPECT_FALSE(again.HasKey("Gone"));
  // The deletion was saved too: the caller's default comes back, not the old 5.
  EXPECT_EQ(again.GetInt("Gone", -1), -1);
  // No temporary file is left beside it.
  EXPECT_FALSE(std::filesystem::exists(t.data.path() / "preferences.json.tmp"));
}

TEST(Preferences, ACorruptFileReadsAsEmptyWithALogLine) {
  TestPlatform t;
  // Closed first, so that no open store holds this file while it is spoiled.
  t.platform.reset();
  // The text breaks off after a complete first entry. That entry is not rescued: HasKey below is
  // false, so the file counts as a whole or not at all.
  t.data.Write("preferences.json", "{\"GameOpened\": 2,");
  std::vector<LogLine> lines;
  PlatformSettings settings = testing::TestSettings(t.assets, t.data);
  // The file is read while the Platform is made, before a test sink could be
  // set: read the line from the store made on its own.
  Log log("direct");
  log.SetSink([&](const LogLine& line) { lines.push_back(line); });
  Preferences prefs(t.data.path() / "preferences.json", log);
  EXPECT_FALSE(prefs.HasKey("GameOpened"));
  // Stops the test here on a wrong count, because the next lines index into the vector.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_NE(lines[0].text.find("unreadable"), std::string::npos);
  // And writing again heals it.
  prefs.SetInt("GameOpened", 1);
  // prefs is still alive at this point, so the value must have reached the file during SetInt and
  // not in a destructor.
  Platform platform(settings);
  EXPECT_EQ(platform.Preferences().GetInt("GameOpened"), 1);
}

TEST(Credentials, SurviveANewPlatformAndAreNeverInTheClear) {
  TestPlatform t;
  auto& store = t.platform->Credentials();
  // TestSettings forces the file store, which makes the backend the same on every machine.
  EXPECT_STREQ(store.BackendName(), "encrypted-file");
  EXPECT_FALSE(store.Get("Email").has_value());
  const std::string password = "correct horse battery staple";
  ASSERT_TRUE(store.Set("Email", "ada@example.org"));
  ASSERT_TRUE(store.Set("Password", password));
  ASSERT_TRUE(store.Set("Temporary", "x"));
  // Deleted before the reopening, to show that a removal is saved like a value.
  ASSERT_TRUE(store.Delete("Temporary"));

  t.Reopen();
  auto& again = t.platform->Credentials();
  EXPECT_EQ(again.Get("Email"), "ada@example.org");
  EXPECT_EQ(again.Get("Password"), password);
  EXPECT_FALSE(again.Get("Temporary").has_value());

  int files = 0;
  // Looks through every file in the data folder, not just the credentials, so a copy of the text
  // left in another file would be found as well.
  for (const auto& entry : std::filesystem::directory_iterator(t.data.path())) {
    const std::string content = Read(entry.path());
    EXPECT_EQ(content.find("correct horse"), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("ada@example"), std::string::npos) << entry.path();
    // rfind with start position 0 can only match at the beginning, which makes this a test for a
    // prefix.
    if (entry.path().filename().string().rfind("credentials", 0) == 0) {
      // Only the owner may read or write: 0600 has no bits for group or others.
      EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
      ++files;
    }
  }
  EXPECT_EQ(files, 2) << "the sealed file and its key";
}

TEST(Credentials, ADamagedFileReadsAsEmptyWithALogLine) {
  TestPlatform t;
  ASSERT_TRUE(t.platform->Credentials().Set("Email", "ada@example.org"));
  t.platform.reset();
  std::string sealed = Read(t.data.path() / "credentials.bin");
  // XOR with a value other than zero always changes the byte, and the length stays the same, so
  // the store meets altered content and not a short file.
  sealed[sealed.size() / 2] ^= 0x5A;
  t.data.Write("credentials.bin", sealed);

  std::vector<LogLine> lines;
  Log log("direct");
  log.SetSink([&](const LogLine& line) { lines.push_back(line); });
  auto store = MakeCredentialStore(t.data.path(), true, log);
  EXPECT_FALSE(store->Get("Email").has_value());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().text.find("does not open"), std::string::npos);
  EXPECT_TRUE(store->Set("Email", "new@example.org"));
  // A further store on the same folder reads the new value, so the write replaced the damaged file
  // on disk.
  EXPECT_EQ(MakeCredentialStore(t.data.path(), true, log)->Get("Email"), "new@example.org");
}

TEST(DeviceServices, RecordWhatTheAppAsked) {
  TestPlatform t;
  t.platform->Share().Share("Join my room", "Code 12345678");
  t.platform->Review().RequestReview();
  EXPECT_TRUE(t.platform->Permissions().RequestPermission("android.permission.CAMERA"));
  // A granted request is remembered, while a permission nobody asked for reads as not held.
  EXPECT_TRUE(t.platform->Permissions().HasPermission("android.permission.CAMERA"));
  EXPECT_FALSE(t.platform->Permissions().HasPermission("android.permission.RECORD_AUDIO"));
  t.platform->Permissions().SetRefuse(true);
  // Asking three times while refused tells the two records apart: Requested lists the name once,
  // RequestCount gives 3.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(t.platform->Permissions().RequestPermission("android.permission.RECORD_AUDIO"));
  }
  t.platform->Audio().PlayClip(3, t.platform->DataFolder() / "Win.mp3", 100);

  ASSERT_EQ(t.platform->Share().shared().size(), 1u);
  EXPECT_EQ(t.platform->Share().shared()[0].text, "Code 12345678");
  EXPECT_EQ(t.platform->Review().requestCount(), 1);
  EXPECT_EQ(
      t.platform->Permissions().Requested(),
      (std::vector<std::string>{"android.permission.CAMERA", "android.permission.RECORD_AUDIO"}));
  EXPECT_EQ(t.platform->Permissions().RequestCount("android.permission.RECORD_AUDIO"), 3);
  // A cast to a reference throws std::bad_cast if the Platform holds another kind of output, so
  // the test fails there instead of using a null pointer.
  auto& audio = dynamic_cast<RecordingAudioOutput&>(t.platform->Audio());
  ASSERT_EQ(audio.played().size(), 1u);
  EXPECT_EQ(audio.played()[0].id, 3);
  EXPECT_EQ(audio.played()[0].file.filename(), "Win.mp3");
}

// Two devices in one process: nothing one does shows in the other.
TEST(Isolation, TwoPlatformsShareNothing) {
  TestPlatform one, two;
  one.platform->Preferences().SetInt("FirstGamePlayed", 1);
  one.platform->Credentials().Set("Email", "one@example.org");
  int oneTimers = 0, twoTimers = 0;
  one.platform->Timers().After(0, [&] { ++oneTimers; });
  // Stays pending because two never runs a frame; the PendingCount of 1 below relies on that.
  two.platform->Timers().After(0.5, [&] { ++twoTimers; });
  one.platform->Log().Info("only in one");
  one.platform->Share().Share("s", "t");

  one.Frames(1);
  EXPECT_EQ(oneTimers, 1);
  EXPECT_EQ(twoTimers, 0);
  EXPECT_EQ(two.platform->Timers().PendingCount(), 1u);
  EXPECT_FALSE(two.platform->Preferences().HasKey("FirstGamePlayed"));
  EXPECT_FALSE(two.platform->Credentials().Get("Email").has_value());
  EXPECT_TRUE(one.Logged("only in one"));
  EXPECT_FALSE(two.Logged("only in one"));
  EXPECT_TRUE(two.platform->Share().shared().empty());
  EXPECT_EQ(two.platform->Time().frameCount, 0u);
  EXPECT_NE(one.platform->Canvas(), two.platform->Canvas());

  // Same seed, separate generators: drawing from one leaves the other's
  // sequence where it was.
  const int first = two.platform->Random().Range(0, 1 << 30);
  one.platform->Random().Range(0, 10);
  // Both Platforms are seeded with 7 by TestSettings, so a fresh generator with that seed replays
  // two's sequence. The second draw must agree as well, although one drew in between. A draw from
  // two anywhere earlier in this test would shift the sequence and break the comparison.
  Random fresh(7);
  EXPECT_EQ(first, fresh.Range(0, 1 << 30));
  EXPECT_EQ(two.platform->Random().Range(0, 1 << 30), fresh.Range(0, 1 << 30));
}

}  // namespace
}  // namespace vesk::engine
