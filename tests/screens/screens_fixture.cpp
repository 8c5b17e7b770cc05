/*
 * Steps whole app instances by hand on a fixed frame time, against one backend service living in
 * the test's process. A phone looks up elements by path, feeds taps, keys and text to its
 * platform's input and runs a frame to have them handled; its waiting helper alternates frames
 * with the backend's work. The test base owns the service, its movable clock and the phones, which
 * must end before the service does. Rooms can be stored and events read without any screen: the
 * first through the service's own calls, the second from its database file.
 */
#include "tests/screens/screens_fixture.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "records/record_json.h"
#include "records/rules/room_rules.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"

namespace vesk::testing {

Phone::Phone(services::backend::Service& service, services::video::Service& video,
             std::filesystem::path dataFolder, std::string tag, std::uint32_t seed)
    : tag_(std::move(tag)), seed_(seed) {
  AppInstanceSettings settings;
  settings.platform.deviceTag = tag_;
  settings.platform.dataFolder = std::move(dataFolder);
  settings.platform.forceFileCredentials = true;
  settings.platform.randomSeed = seed;
  instance_ = std::make_unique<AppInstance>(service, video, settings);
  // Set once the instance exists, so lines logged while it is being built are not kept. The lock
  // lets a line arrive on one thread while the test reads the log on another.
  Platform().Log().SetSink([this](const engine::LogLine& line) {
    std::lock_guard lock(logMutex_);
    log_.push_back(line.text);
  });
}

Phone::~Phone() {
  // The log and its mutex are declared after the instance and would be destroyed before it. Ending
  // the instance here keeps both alive for lines it logs while shutting down.
  instance_.reset();
}

LoginView& Phone::Login() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<LoginView>();
}

RoomOptionsView& Phone::Rooms() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<RoomOptionsView>();
}

GameRoomView& Phone::GameRoom() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<GameRoomView>();
}

ProfileManager& Phone::Profile() {
  return instance_->Client()->GetManager<ProfileManager>();
}

void Phone::RunFor(float seconds) {
  // The cast cuts off, so the half rounds to the nearest frame: 1.1 s is 66 frames, even if the
  // division comes out slightly below 66.
  const int frames = static_cast<int>(seconds / kFrameStep + 0.5f);
  for (int i = 0; i < frames; ++i) Frame();
}

bool Phone::RunUntil(const std::function<bool()>& done, int maxFrames) {
  for (int frame = 0; frame < maxFrames; ++frame) {
    // Checked before the frame, so a condition that already holds costs no frame. The default
    // limit of 1200 frames is 20 s of frame time.
    if (done()) return true;
    Frame();
    if (answerOncePerFrame_) {
      instance_->Backend().RunHeldOperations();
    } else {
      instance_->Backend().WaitUntilIdle();
    }
  }
  // One more look, because the answers to the last frame have not been checked inside the loop.
  return done();
}

void Phone::AnswerOncePerFrame() {
  answerOncePerFrame_ = true;
  // From here only RunUntil lets the held operations go; RunFor and Frame leave them waiting.
  instance_->Backend().HoldOperations(true);
}

engine::Element* Phone::Find(std::string_view path) {
  return Platform().Canvas()->Find(path);
}

engine::InputField& Phone::Field(std::string_view path) {
  engine::Element* element = Find(path);
  // Throwing with the path makes a mistyped path fail the test with a readable reason instead of a
  // null access.
  if (element == nullptr || element->GetComponent<engine::InputField>() == nullptr) {
    throw std::runtime_error("no input field at " + std::string(path));
  }
  return *element->GetComponent<engine::InputField>();
}

engine::Text& Phone::Label(std::string_view path) {
  engine::Element* element = Find(path);
  if (element == nullptr || element->GetComponent<engine::Text>() == nullptr) {
    throw std::runtime_error("no text label at " + std::string(path));
  }
  return *element->GetComponent<engine::Text>();
}

const engine::Toggle* Phone::Mark(std::string_view fieldPath) {
  // The mark is a child of the field named Toggle. A missing child gives null just as a hidden one
  // does.
  engine::Element* mark = Find(std::string(fieldPath) + "/Toggle");
  if (mark == nullptr || !mark->activeSelf()) return nullptr;
  return mark->GetComponent<engine::Toggle>();
}

void Phone::Tap(std::string_view path) {
  engine::Element* element = Find(path);
  if (element == nullptr) throw std::runtime_error("nothing to tap at " + std::string(path));
  // The input receives a point on the screen and not the element, so the element must have reached
  // its place first; callers run a panel's slide before they tap in it.
  Platform().Input().Tap(Platform().ScreenPositionOf(*element));
  Frame();
}

void Phone::Type(std::string_view fieldPath, const std::string& text) {
  // The text is sent to the input without naming a field, so the tap has to give the field the
  // focus first.
  Tap(fieldPath);
  Platform().Input().TextInput(text);
  Frame();
}

void Phone::Press(engine::Key key, engine::KeyModifiers modifiers) {
  Platform().Input().KeyPress(key, modifiers);
  Frame();
}

std::string Phone::KeyboardFocus() {
  const engine::Component* focus = Platform().FocusedField();
  if (focus == nullptr) focus = Platform().FocusedButton();
  if (focus == nullptr) return "";
  std::string path;
  // Climbs from the focused element and puts each parent's name in front, leaving out the Canvas:
  // "EmailField", then "LoginStep/EmailField", then "LoginPage/LoginStep/EmailField". The result
  // has the form Find takes.
  for (const engine::Element* e = &focus->element(); e != nullptr && e != Platform().Canvas();
       e = e->parent()) {
    path = path.empty() ? e->name() : e->name() + "/" + path;
  }
  return path;
}

std::vector<std::string> Phone::LogLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

bool Phone::Logged(std::string_view fragment) const {
  std::lock_guard lock(logMutex_);
  for (const std::string& line : log_) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// The wrapper around the room rules is kept as a member because StoreRoom later tells it which
// account to trust.
ScreensTest::ScreensTest() : rules_(std::make_shared<WatchedRules>(std::make_shared<RoomRules>())) {
  services::backend::ServiceSettings settings;
  settings.rules = rules_;
  // The offset is read anew at every call, so moving it takes effect on a running service; it is
  // atomic so that the service may ask from another thread.
  settings.now = [this] {
    return std::chrono::system_clock::now() + std::chrono::seconds(serviceClockAhead_.load());
  };
  // Phone folders lie beside this one, named by tag, so no phone may be tagged "service". Events
  // opens the database at this same place.
  settings.dataFolder = folder_ / "service";
  settings.minimumPasswordHashCost = true;
  settings.log = [](std::string_view) {};
  service_ = std::make_unique<services::backend::Service>(settings);
}

ScreensTest::~ScreensTest() {
  // The phones were built on a reference to the service, so they go first.
  phones_.clear();
  service_.reset();
}

Phone& ScreensTest::AddPhone(const std::string& tag, std::uint32_t seed) {
  // Phones are held by pointer so that references handed out earlier stay valid when the vector
  // grows.
  phones_.push_back(std::make_unique<Phone>(*service_, video_, FolderOf(tag), tag, seed));
  Phone& phone = *phones_.back();
  phone.Frame();
  return phone;
}

Phone& ScreensTest::Restart(Phone& phone) {
  for (auto& slot : phones_) {
    if (slot.get() != &phone) continue;
    // Tag and seed are copied because the phone they belong to is destroyed two lines on. The
    // caller's old reference is dead after this call and only the returned one may be used.
    const std::string tag = phone.Tag();
    const std::uint32_t seed = phone.Seed();
    // The old instance ends before the new one is built, so two never work on the same data folder
    // at once.
    slot.reset();
    slot = std::make_unique<Phone>(*service_, video_, FolderOf(tag), tag, seed);
    slot->Frame();
    return *slot;
  }
  throw std::logic_error("not a phone of this test");
}

void ScreensTest::RegisterThroughScreens(Phone& phone, const std::string& nickname) {
  phone.Tap("LoginPage/OnBoardingStep/RegisterButton");
  phone.RunFor(1.1f);
  phone.Type("LoginPage/RegisterStep/EmailField", nickname + "@vesk.test");
  phone.Type("LoginPage/RegisterStep/PasswordField", kPassword);
  phone.Type("LoginPage/RegisterStep/NicknameField", nickname);
  phone.Tap("LoginPage/RegisterStep/RegisterButton");
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(phone.RunUntil([&] { return phone.Rooms().IsShown(); }))
      << "registration of " << nickname << " never reached the room selection";
}

void ScreensTest::LogInThroughScreens(Phone& phone, const std::string& email,
                                      const std::string& password) {
  // A phone past the onboarding step is expected to show the login panel already.
  if (phone.Find("LoginPage/OnBoardingStep")->activeSelf()) {
    phone.Tap("LoginPage/OnBoardingStep/LoginButton");
    phone.RunFor(1.1f);
  }
  phone.Field("LoginPage/LoginStep/EmailField").SetText(email);
  phone.Field("LoginPage/LoginStep/PasswordField").SetText(password);
  phone.Tap("LoginPage/LoginStep/LoginButton");
  // A refused login ends this wait too, so a caller who needs success has to check that the rooms
  // are shown. The loading step must be up after the tap's own frame, or the wait would end at
  // once.
  ASSERT_TRUE(phone.RunUntil([&] {
    return phone.Rooms().IsShown() || !phone.Find("LoginPage/LoadingStep")->activeSelf();
  }));
}

void ScreensTest::StoreRoom(const std::string& code, const std::string& state, int players) {
  // The account is made on the first call and reused for later rooms of the same test.
  if (!tester_) {
    Task<services::backend::Session> created =
        service_->CreateAccount("tester@vesk.test", "tester password");
    ASSERT_TRUE(created.Succeeded()) << created.Error().message;
    tester_ = created.Value();
    // The test's own hand in the database: it stores rooms no app would.
    rules_->Trust(tester_->account.uid);
  }
  const std::string& owner = tester_->account.uid;
  RoomModel room;
  room.RoomName = code;
  room.RoomOwner = owner;
  room.Players.Set(owner, PlayersData(owner, "Tester", "none", false));
  room.Scores.Set(owner, PlayerScoreData(0, "Tester"));
  // A new room holds its writer alone; as its player the test then fills it.
  Task<void> created = service_->Write(tester_->token, "gameRooms/" + code, ToJson(room));
  ASSERT_TRUE(created.Succeeded()) << created.Error().message;
  // Starts at 1 because the owner is already a player: for 5 players this adds player1 to player4.
  for (int i = 1; i < players; ++i) {
    const std::string id = "player" + std::to_string(i);
    room.Players.Set(id, PlayersData(id, "Player " + std::to_string(i), "none", false));
  }
  Task<void> filled =
      service_->Write(tester_->token, "gameRooms/" + code + "/Players", ToJson(room.Players));
  ASSERT_TRUE(filled.Succeeded()) << filled.Error().message;
  // Written last, so the players are added while the room still has the state a new RoomModel
  // carries.
  Task<void> stated = service_->Write(tester_->token, "gameRooms/" + code + "/RoomState", state);
  ASSERT_TRUE(stated.Succeeded()) << stated.Error().message;
}

std::vector<std::string> ScreensTest::Events() {
  // A client's operations reach the service in order: once a read issued
  // now has ended, every event logged before it has arrived.
  for (auto& phone : phones_) {
    // Only the end of this read matters, not its value.
    Task<backend_client::Snapshot> read =
        phone->Instance().Backend().Root().Child("shareText").GetValue();
    EXPECT_TRUE(phone->RunUntil([&] { return read.IsDone(); }));
  }
  // Must come before the file is opened: the query uses a second connection, which sees only what
  // has been committed.
  service_->Flush();
  std::vector<std::string> events;
  sqlite3* db = nullptr;
  const std::filesystem::path file = folder_ / "service" / "backend.sqlite3";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, so it has to be closed here too.
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << file;
    return events;
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT uid, name FROM events ORDER BY id", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    // SQLite's text pointers are good only until the next step, so the row is copied into a string
    // at once.
    events.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) +
                     ": " + reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return events;
}

}  // namespace vesk::testing
