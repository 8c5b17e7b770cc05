/*
 * Tests the element tree of a Platform: lookup by path, sibling order, coordinate conversion,
 * reparenting, component calls and the order of work inside one frame. The tests hang elements
 * under the Canvas of their own TestPlatform and step time with Frames. Where calls matter,
 * components append strings to a vector held by the test, so one comparison checks both which
 * calls came and in what order. Checks placed between a change and the next Frames call show what
 * takes effect at once rather than at the next frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/element.h"
#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// Compares axis by axis, so the tolerance bounds each coordinate and not the distance. It leaves
// room for the float rounding that conversions through several parents pile up.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Scene, FindsElementsByNamePath) {
  TestPlatform t;
  Element* page = t.platform->Canvas()->CreateChild("Page");
  Element* step = page->CreateChild("LoginStep");
  Element* field = step->CreateChild("EmailField");
  page->CreateChild("Scroll View")->CreateChild("Viewport");

  // A path is relative to the element it is asked of and leaves out that element's own name.
  EXPECT_EQ(page->Find("LoginStep/EmailField"), field);
  EXPECT_EQ(page->Find("LoginStep"), step);
  EXPECT_EQ(page->Find(""), page);
  EXPECT_NE(page->Find("Scroll View/Viewport"), nullptr);
  EXPECT_EQ(page->Find("EmailField"), nullptr) << "only direct children match a segment";
  EXPECT_EQ(page->Find("LoginStep/Missing"), nullptr);
  // Platform::Find starts at the roots, so here the path does begin with the root's name, Canvas.
  EXPECT_EQ(t.platform->Find("Canvas/Page/LoginStep/EmailField"), field);
}

TEST(Scene, SiblingOrderAndMoveToFront) {
  TestPlatform t;
  Element* parent = t.platform->Canvas()->CreateChild("Parent");
  Element* a = parent->CreateChild("A");
  Element* b = parent->CreateChild("B");
  Element* c = parent->CreateChild("C");
  a->SetAsLastSibling();
  // Moving A to the end turns A, B, C into B, C, A: the others close up, so C drops from index 2
  // to 1.
  EXPECT_EQ(parent->GetChild(0), b);
  EXPECT_EQ(parent->GetChild(2), a);
  EXPECT_EQ(a->GetSiblingIndex(), 2);
  EXPECT_EQ(c->GetSiblingIndex(), 1);
  // Three children fill indexes 0 to 2; an index past the end gives null rather than failing.
  EXPECT_EQ(parent->GetChild(3), nullptr);
}

// World and local conversions through a chain of moved, turned and scaled
// parents.
TEST(Scene, WorldAndLocalPointsRoundTrip) {
  TestPlatform t;
  Element* outer = t.platform->Canvas()->CreateChild("Outer");
  outer->SetLocalPosition({100, -200, 0});
  outer->SetLocalEulerAngles({0, 0, 30});
  outer->SetLocalScale({2, 0.5f, 1});
  Element* inner = outer->CreateChild("Inner");
  inner->SetLocalPosition({-40, 60, 5});
  inner->SetLocalEulerAngles({10, 20, -45});
  inner->SetLocalScale({1.5f, 1.5f, 1});

  // Outer's uneven scale above Inner's rotation shears the space. An inverse made from one
  // combined rotation and scale would miss these points; it has to undo the parents step by step
  // or as a full matrix.
  const Vec3 points[] = {{0, 0, 0}, {12.5f, -7, 0}, {300, 400, 2}, {-1000, 1, -3}};
  for (const Vec3& local : points) {
    ExpectNear(inner->InverseTransformPoint(inner->TransformPoint(local)), local);
  }
  // The Canvas makes 1920 UI units the 10 world units of the view.
  Element* child = t.platform->Canvas()->CreateChild("Child");
  // One world unit is 1920 / 10 = 192 UI units, so 192 becomes 1 and -384 becomes -2. The other
  // way, 0.5 * 192 = 96 and 0.8 * 192 = 153.6.
  child->SetLocalPosition({192, -384, 0});
  ExpectNear(child->position(), {1, -2, 0});
  child->SetPosition({0.5f, 0.8f, 0});
  ExpectNear(child->localPosition(), {96, 153.6f, 0});
}

TEST(Scene, SetParentKeepsWorldOrLocalValues) {
  TestPlatform t;
  Element* from = t.platform->Canvas()->CreateChild("From");
  from->SetLocalPosition({100, 100, 0});
  Element* to = t.platform->Canvas()->CreateChild("To");
  to->SetLocalPosition({-300, 50, 0});
  to->SetLocalEulerAngles({0, 0, 90});
  to->SetLocalScale({2, 2, 2});

  Element* kept = from->CreateChild("KeepsWorld");
  kept->SetLocalPosition({10, 20, 0});
  kept->SetLocalEulerAngles({0, 0, 15});
  const Vec3 world = kept->position();
  // With true the world placement stays and the local values are worked out anew: a world turn of
  // 15 under a parent turned by 90 leaves -75, and scale 1 under a parent scaled by 2 leaves 0.5.
  // The angle is expected as -75, not as the equal 285.
  kept->SetParent(to, true);
  ExpectNear(kept->position(), world);
  EXPECT_NEAR(kept->localEulerAngles().z, 15 - 90, 1e-3f);
  EXPECT_NEAR(kept->localScale().x, 0.5f, 1e-4f);
  EXPECT_EQ(kept->parent(), to);
  EXPECT_EQ(from->ChildCount(), 0u);

  Element* local = from->CreateChild("KeepsLocal");
  local->SetLocalPosition({10, 20, 0});
  // With false the local numbers stay as they are, so the element lands elsewhere in the world.
  local->SetParent(to, false);
  ExpectNear(local->localPosition(), {10, 20, 0});

  // An element may not move under its own child.
  to->SetParent(kept, true);
  // The refused move would have closed a loop, as kept is now a child of to. The old parent stays
  // and the refusal is only logged.
  EXPECT_EQ(to->parent(), t.platform->Canvas());
  EXPECT_TRUE(t.Logged("cannot move under"));
}

// Writes each call as "<element>.<method>". Several probes share one vector, which makes the order
// between elements visible as well.
class Probe : public Component {
 public:
  explicit Probe(std::vector<std::string>* calls) : calls_(calls) {}
  void Start() override { calls_->push_back(element().name() + ".Start"); }
  void Update() override { calls_->push_back(element().name() + ".Update"); }
  void OnDestroy() override { calls_->push_back(element().name() + ".OnDestroy"); }

 private:
  std::vector<std::string>* calls_;
};

TEST(Scene, ComponentsStartOnceAndUpdateInHierarchyOrderWhileActive) {
  TestPlatform t;
  std::vector<std::string> calls;
  Element* parent = t.platform->Canvas()->CreateChild("P");
  Element* child = parent->CreateChild("C");
  Element* sibling = t.platform->Canvas()->CreateChild("S");
  // Added in the order C, S, P on purpose: the expected calls follow the tree, parent before child
  // before next sibling, and not the order of adding.
  child->AddComponent<Probe>(&calls);
  sibling->AddComponent<Probe>(&calls);
  parent->AddComponent<Probe>(&calls);

  t.Frames(1);
  // Every Start of the frame comes before the first Update.
  EXPECT_EQ(calls, (std::vector<std::string>{"P.Start", "C.Start", "S.Start", "P.Update",
                                             "C.Update", "S.Update"}));
  calls.clear();
  // Two ways to silence a component: C stops because its parent is inactive, though its own flag
  // stays true, and S because the component itself is disabled.
  parent->SetActive(false);
  sibling->GetComponent<Probe>()->SetEnabled(false);
  t.Frames(1);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());

  parent->SetActive(true);
  t.Frames(1);
  // Coming back to active resumes Update with no second Start. S stays disabled and so stays
  // silent.
  EXPECT_EQ(calls, (std::vector<std::string>{"P.Update", "C.Update"}));
}

TEST(Scene, DestroyDetachesAtOnceAndHandlesSeeItGone) {
  TestPlatform t;
  std::vector<std::string> calls;
  Element* parent = t.platform->Canvas()->CreateChild("P");
  Element* doomed = parent->CreateChild("D");
  doomed->CreateChild("Inner")->AddComponent<Probe>(&calls);
  // Both handles are taken before the destruction, since the path lookup no longer finds the
  // elements afterwards.
  const ElementRef handle = doomed->Ref();
  const ElementRef innerHandle = doomed->Find("Inner")->Ref();

  doomed->Destroy();
  EXPECT_EQ(parent->ChildCount(), 0u);
  EXPECT_EQ(parent->Find("D"), nullptr);
  EXPECT_FALSE(handle.IsAlive());
  EXPECT_FALSE(innerHandle.IsAlive());
  // OnDestroy has already run inside Destroy, with no frame in between, and it comes even to a
  // component that never started.
  EXPECT_EQ(calls, std::vector<std::string>{"Inner.OnDestroy"});
  // The raw pointer stays readable until the frame ends.
  EXPECT_TRUE(doomed->IsDestroyed());
  // A second Destroy is harmless: the count of calls below stays at 1. It has to come before
  // Frames, while the pointer may still be used.
  doomed->Destroy();
  t.Frames(2);
  EXPECT_EQ(calls.size(), 1u) << "a destroyed component never starts or updates";
}

// A component that destroys its own element and a later one in the middle of
// the frame: neither is touched again (the ASan build checks the memory).
class Destroyer : public Component {
 public:
  ElementRef other;
  void Update() override {
    // The handle gives null once its element is gone, so the other element is destroyed only if it
    // still lives. Its own element goes last, and no member is used after that.
    if (Element* e = other.Get()) e->Destroy();
    element().Destroy();
  }
};

TEST(Scene, DestroyingDuringUpdateIsSafe) {
  TestPlatform t;
  std::vector<std::string> calls;
  Element* first = t.platform->Canvas()->CreateChild("First");
  Element* second = t.platform->Canvas()->CreateChild("Second");
  second->AddComponent<Probe>(&calls);
  first->AddComponent<Destroyer>()->other = second->Ref();
  t.Frames(1);
  t.Frames(1);
  EXPECT_EQ(t.platform->Canvas()->ChildCount(), 0u);
  // Second has started, because all Starts precede the Updates, but First's Update destroys it
  // before its own turn, so no Second.Update appears.
  EXPECT_EQ(calls, (std::vector<std::string>{"Second.Start", "Second.OnDestroy"}));
}

TEST(Scene, RemoveComponentTellsItAndStopsIt) {
  TestPlatform t;
  std::vector<std::string> calls;
  Element* e = t.platform->Canvas()->CreateChild("E");
  Probe* probe = e->AddComponent<Probe>(&calls);
  t.Frames(1);
  // OnDestroy is called although the element itself lives on. The probe pointer is not used after
  // this line.
  e->RemoveComponent(probe);
  EXPECT_EQ(e->GetComponent<Probe>(), nullptr);
  t.Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"E.Start", "E.Update", "E.OnDestroy"}));
}

TEST(Scene, OneFrameRunsComponentsQueueTimersThenPhasesInOrder) {
  TestPlatform t;
  std::vector<std::string> calls;
  t.platform->Canvas()->CreateChild("Screen")->AddComponent<Probe>(&calls);
  // Video is registered before Animation yet must run after it: the phase decides the order, not
  // the registration.
  const PhaseToken video =
      t.platform->AddFramePhase(FramePhase::Video, [&] { calls.push_back("video"); });
  t.platform->AddFramePhase(FramePhase::Animation, [&] { calls.push_back("animation"); });
  // 0.01 s is less than one frame of 1/60 s, about 0.0167, so this timer is due in the first
  // frame.
  t.platform->Timers().After(0.01, [&] { calls.push_back("timer"); });
  t.platform->Timers().After(0, [&] { calls.push_back("zero delay"); });
  // Queued after the zero delay and run after it, since both pass through the same queue in the
  // order they were added.
  t.platform->MainThread().Enqueue([&] { calls.push_back("queued"); });
  t.Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Screen.Start", "Screen.Update", "zero delay",
                                             "queued", "timer", "animation", "video"}));
  calls.clear();
  t.platform->RemoveFramePhase(video);
  t.Frames(1);
  // Timers and queued actions were used up by the first frame, while a frame phase repeats until
  // its token is removed.
  EXPECT_EQ(calls, (std::vector<std::string>{"Screen.Update", "animation"}));
}

}  // namespace
}  // namespace vesk::engine
