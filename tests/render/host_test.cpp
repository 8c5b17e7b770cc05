/*
 * Runs the real Host window with two simulated phones on a private virtual X server. Input tests
 * push SDL events into the queue, call Step so that the host handles them, and then read what
 * reached each phone: clicks, field text, scroll position, pauses or quits. The server is shared
 * by the whole suite, while the host and both phones are new for each test. Where Xvfb is not
 * found on PATH, the tests are skipped and do not fail.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "render/host.h"
#include "render/sdl_picture.h"
#include "tests/render/render_test_support.h"

extern char** environ;

// SDL's video start opens a D-Bus connection that libdbus keeps for the
// process (SDL never shuts D-Bus down); the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace vesk::render {
namespace {

// A virtual X display of our own for the window tests, on a display number
// the server picks itself.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    // On failure pid_ stays -1 and the display name stays empty, which SetUp reports as a server
    // that did not start.
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1600x900x24", "-nolisten",  "tcp",      nullptr};
    // The server inherits the pipe's write end under the number given after -displayfd. pid_ is
    // not dependable after a failed spawn, hence the reset to -1.
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0) {
      pid_ = -1;
    }
    // The parent must drop its own write end. Otherwise a server that dies early would never cause
    // end of file on the pipe, and the loop below would sit out its full timeout.
    close(fds[1]);
    // The server writes its display number once it is ready.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    // Reads one byte at a time up to the newline, waiting at most 20 seconds for each. The bytes
    // "99" and a newline become the display ":99"; a timeout, end of file or failed spawn ends the
    // loop too.
    while (pid_ > 0 && poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    // The guard matters: kill with a pid of -1 would signal every process this user may signal.
    // The wait afterwards reaps the child, so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool HaveXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    // Without a further colon, find returns npos and the minimum cuts it to the string's length.
    // For "/a:/bc" the entries are 0 to 2 and 3 to 6; start then becomes 7 and the loop ends.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// One phone with a button and a text field.
struct Phone {
  testing::FixtureDevice device;
  engine::Element* button = nullptr;
  engine::InputField* field = nullptr;
  int clicks = 0;
  int quits = 0;
  std::vector<bool> pauses;

  // The listeners capture this, so a Phone must stay at its address once built; the fixture holds
  // both as plain members and never moves them.
  explicit Phone(const std::string& tag) : device(tag) {
    engine::Platform& p = *device.platform;
    engine::Element* background = p.Canvas()->CreateChild("Background");
    background->SetSize({1080, 1920});
    background->AddComponent<engine::Image>()->color = {0.15f, 0.2f, 0.3f, 1};
    button = p.Canvas()->CreateChild("Button");
    // The button and the field lie 600 units apart, far more than either's height, so a click on
    // one cannot land on the other.
    button->SetLocalPosition({0, -300, 0});
    button->SetSize({500, 160});
    button->AddComponent<engine::Image>()->color = {0.9f, 0.3f, 0.1f, 1};
    button->AddComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
    engine::Element* label = button->CreateChild("Label");
    label->SetSize({500, 160});
    label->AddComponent<engine::Text>()->text = "Press " + tag;
    engine::Element* box = p.Canvas()->CreateChild("Field");
    box->SetLocalPosition({0, 300, 0});
    box->SetSize({700, 140});
    box->AddComponent<engine::Image>();
    engine::Element* text = box->CreateChild("Text");
    text->SetSize({700, 140});
    text->AddComponent<engine::Text>();
    field = box->AddComponent<engine::InputField>();
    field->textComponent = text;
    p.ApplicationQuit().AddListener([this] { ++quits; });
    p.ApplicationPause().AddListener([this](bool paused) { pauses.push_back(paused); });
  }
  engine::Platform& platform() { return *device.platform; }
};

// Pane 0 belongs to one_ and pane 1 to two_. The phones are declared before host_, so they outlive
// the host that was given pointers to their platforms.
class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveXvfb()) return;
    xvfb_ = new Xvfb();
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    // A skip or fatal failure here prevents the test's body from running, but TearDown still runs,
    // which is why it checks xvfb_ again.
    if (xvfb_ == nullptr) GTEST_SKIP() << "Xvfb is not installed: the window is not tested";
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    // Both variables must be set before the host opens, because SDL reads them when its video
    // starts.
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    savedDriver_ = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    HostSettings settings;
    settings.sound = false;
    settings.fontsFolder = testing::Resources() / "fonts";
    host_ = std::make_unique<Host>(settings);
    std::string error;
    ASSERT_TRUE(host_->Open({&one_.platform(), &two_.platform()}, &error)) << error;
    ASSERT_TRUE(Step());
  }
  void TearDown() override {
    host_.reset();
    if (xvfb_ != nullptr) setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
  }

  // Advances the host by one frame of a sixtieth of a second. The result turns false once the
  // window has been closed.
  bool Step() { return host_->Step(1.0f / 60); }

  // SDL copies the event, so callers may change and push the same object again. A failed assertion
  // leaves only this helper; the test itself runs on.
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // Queues the press and the release together, so a single Step handles the whole click. Nothing
  // happens before that Step.
  void Click(engine::Vec2 at) {
    SDL_Event event{};
    event.button.windowID = SDL_GetWindowID(host_->window());
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(at.x);
    event.button.y = static_cast<int>(at.y);
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.state = SDL_PRESSED;
    Push(event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    Push(event);
  }
  void Type(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(host_->window());
    // The event holds a small fixed buffer; longer text would be cut to fit.
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    Push(event);
  }
  // Converts in two stages: from the element to its device's screen, then from that pane's screen
  // to the window.
  engine::Vec2 On(std::size_t pane, Phone& phone, const engine::Element& element) {
    return host_->WindowPoint(pane, phone.platform().ScreenPositionOf(element));
  }

  static Xvfb* xvfb_;
  std::string savedDriver_;
  Phone one_{"phone-1"};
  Phone two_{"phone-2"};
  std::unique_ptr<Host> host_;
};

Xvfb* HostTest::xvfb_ = nullptr;

TEST_F(HostTest, OpensOnePhoneShapedPanePerDeviceSideBySide) {
  const PixelRect first = host_->PaneRect(0), second = host_->PaneRect(1);
  EXPECT_GT(first.w, 0);
  // Pane sides are whole pixels, so the ratio can miss 9:16 slightly.
  EXPECT_NEAR(static_cast<double>(first.w) / first.h, 9.0 / 16, 0.01);
  EXPECT_EQ(second.w, first.w);
  EXPECT_GE(second.x, first.x + first.w);
  // Each device's screen is its pane.
  EXPECT_EQ(one_.platform().MainCamera().pixelWidth(), first.w);
  EXPECT_EQ(two_.platform().MainCamera().pixelHeight(), second.h);
}

TEST_F(HostTest, AClickReachesOnlyThePaneUnderThePointerAndItGetsTheKeys) {
  Click(On(1, two_, *two_.button));
  ASSERT_TRUE(Step());
  EXPECT_EQ(two_.clicks, 1);
  EXPECT_EQ(one_.clicks, 0);

  // The field of the second phone takes the focus; typing goes there only.
  Click(On(1, two_, two_.field->element()));
  // The click and the text wait in one queue, so the host must move the focus before it delivers
  // the text within the same Step.
  Type("7");
  ASSERT_TRUE(Step());
  EXPECT_EQ(two_.field->text(), "7");
  EXPECT_EQ(one_.field->text(), "");

  // The first phone's button, then the first phone has the keys.
  Click(On(0, one_, *one_.button));
  Type("x");
  ASSERT_TRUE(Step());
  EXPECT_EQ(one_.clicks, 1);
  // No field of the first phone has been clicked, so the "x" has no field to go to; what counts is
  // that the second phone's field no longer receives text.
  EXPECT_EQ(two_.field->text(), "7");
}

TEST_F(HostTest, TheWheelReachesThePaneUnderTheMouse) {
  std::vector<engine::Element*> contents;
  for (Phone* phone : {&one_, &two_}) {
    engine::Element* background = phone->platform().Canvas()->Find("Background");
    engine::Element* content = background->CreateChild("Content");
    content->SetSize({3000, 1920});
    auto* scroll = background->AddComponent<engine::ScrollView>();
    scroll->content = content;
    // With vertical scrolling off, the wheel's vertical turn has to move the content sideways. The
    // content is 3000 wide against a background of 1080, which leaves room to scroll.
    scroll->vertical = false;
    scroll->SetHorizontalNormalizedPosition(0);
    contents.push_back(content);
  }
  // Both phones are set up alike, so one starting position serves for both comparisons.
  const float start = contents[0]->localPosition().x;
  const PixelRect pane = host_->PaneRect(1);
  const engine::Vec2 at = host_->WindowPoint(1, {pane.w / 2.0f, pane.h / 4.0f});
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = SDL_GetWindowID(host_->window());
  event.wheel.y = -1;
  event.wheel.preciseY = -1;
  event.wheel.mouseX = static_cast<int>(at.x);
  event.wheel.mouseY = static_cast<int>(at.y);
  Push(event);
  ASSERT_TRUE(Step());
  EXPECT_LT(contents[1]->localPosition().x, start);
  EXPECT_FLOAT_EQ(contents[0]->localPosition().x, start);
}

TEST_F(HostTest, ShowsSharedTextAndTheRatePromptInTheirPanes) {
  one_.platform().Share().Share("Vesk", "Join my room 12345678");
  two_.platform().Review().RequestReview();
  ASSERT_TRUE(Step());
  ASSERT_NE(host_->OverlayOf(0), nullptr);
  EXPECT_EQ(host_->OverlayOf(0)->body, "Join my room 12345678");
  char* clipboard = SDL_GetClipboardText();
  EXPECT_STREQ(clipboard, "Join my room 12345678");
  // SDL hands the clipboard text over as a copy that the caller must free.
  SDL_free(clipboard);
  ASSERT_NE(host_->OverlayOf(1), nullptr);

  // A click on the prompt closes it and reaches nothing below.
  const PixelRect pane = host_->PaneRect(1);
  const PixelRect box = OverlayRect(pane.w, pane.h);
  // The overlay's rectangle is measured from the pane's top, while WindowPoint takes heights from
  // the bottom, hence the subtraction. In a pane 800 high, a box at 600 with height 100 has its
  // middle at 650, which becomes 150.
  Click(host_->WindowPoint(1, {box.x + box.w / 2.0f, pane.h - (box.y + box.h / 2.0f)}));
  ASSERT_TRUE(Step());
  EXPECT_EQ(host_->OverlayOf(1), nullptr);
  EXPECT_EQ(two_.clicks, 0);
  // The shared text goes by itself after a while.
  ASSERT_TRUE(host_->Step(7));
  EXPECT_EQ(host_->OverlayOf(0), nullptr);
}

TEST_F(HostTest, WritesAWindowScreenshot) {
  vesk::testing::TempFolder folder;
  std::string error;
  ASSERT_TRUE(host_->WriteScreenshot(folder / "window.png", &error)) << error;
  const Picture shot = LoadPicture(folder / "window.png", &error);
  ASSERT_FALSE(shot.Empty()) << error;
  // The second pane's button is where its device puts it.
  const engine::Vec2 at = On(1, two_, *two_.button);
  // The sample must hit the button's plain fill and not a letter of its label, so it is taken away
  // from the centre.
  const Rgba c = shot.At(static_cast<int>(at.x) - 60, static_cast<int>(at.y) - 12);
  // The fill of 0.9, 0.3 and 0.1 times 255 gives about 230, 77 and 26; the tolerance allows for
  // small changes in drawing.
  EXPECT_NEAR(c.r, 230, 14);
  EXPECT_NEAR(c.g, 77, 14);
  EXPECT_NEAR(c.b, 26, 14);
}

TEST_F(HostTest, MinimisingPausesAndClosingQuitsEveryDevice) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(host_->window());
  event.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(event);
  ASSERT_TRUE(Step());
  // The type and window id stay from the first push; only the kind of window event changes.
  event.window.event = SDL_WINDOWEVENT_RESTORED;
  Push(event);
  ASSERT_TRUE(Step());
  EXPECT_EQ(one_.pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(two_.pauses, (std::vector<bool>{true, false}));

  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
  EXPECT_FALSE(Step());
  // A second Step after closing must still return false and must not tell the devices to quit
  // again, so each count stays at 1.
  EXPECT_FALSE(Step());
  EXPECT_EQ(one_.quits, 1);
  EXPECT_EQ(two_.quits, 1);
}

}  // namespace
}  // namespace vesk::render
