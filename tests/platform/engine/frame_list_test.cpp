// The frame keeps its list of components to update until the scene changes
// shape; every kind of change must reach the next frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component_registry.h"
#include "platform/engine/element.h"
#include "platform/engine/horizontal_layout.h"
#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// Writes its label on every Update.
class Tally : public Component {
 public:
  Tally(std::string label, std::vector<std::string>* updates)
      : label_(std::move(label)), updates_(updates) {}
  void Update() override { updates_->push_back(label_); }

 private:
  std::string label_;
  std::vector<std::string>* updates_;
};

// Canvas: A, B (each with a tally), H (inactive, with a tally), D (its tally
// disabled). The frame's list is collected before each change.
struct Scene {
  TestPlatform t;
  std::vector<std::string> updates;
  Element* a;
  Element* b;
  Element* h;
  Element* d;
  Tally* tallyA;
  Tally* tallyD;

  Scene() {
    Element* canvas = t.platform->Canvas();
    a = canvas->CreateChild("A");
    b = canvas->CreateChild("B");
    h = canvas->CreateChild("H");
    d = canvas->CreateChild("D");
    tallyA = a->AddComponent<Tally>("A", &updates);
    b->AddComponent<Tally>("B", &updates);
    h->AddComponent<Tally>("H", &updates);
    h->SetActive(false);
    tallyD = d->AddComponent<Tally>("D", &updates);
    tallyD->SetEnabled(false);
    t.platform->Components().Register(
        "Tally", ComponentRegistry::Factory([this](ComponentProps& props) {
          return std::make_unique<Tally>(props.String("label", ""), &updates);
        }));
    t.assets.Write("Prefabs/Piece.json",
                   R"({"name": "Piece", "components": [{"type": "Tally", "label": "T"}],
                       "children": [{"name": "Inner",
                                     "components": [{"type": "Tally", "label": "I"}]}]})");
    t.Frames(2);
  }

  // The tallies one frame updates, in order.
  std::vector<std::string> NextFrame() {
    updates.clear();
    t.Frames(1);
    return updates;
  }
};

struct Change {
  const char* what;
  std::function<void(Scene&)> make;
  std::vector<std::string> updated;
};

TEST(FrameList, EveryKindOfSceneChangeReachesTheNextFrame) {
  using V = std::vector<std::string>;
  const Change changes[] = {
      {"nothing", [](Scene&) {}, V{"A", "B"}},
      {"an element added with a component",
       [](Scene& s) {
         s.t.platform->Canvas()->CreateChild("N")->AddComponent<Tally>("N", &s.updates);
       },
       V{"A", "B", "N"}},
      {"a component added to an element",
       [](Scene& s) { s.a->AddComponent<Tally>("A2", &s.updates); }, V{"A", "A2", "B"}},
      {"a component removed", [](Scene& s) { s.a->RemoveComponent(s.tallyA); }, V{"B"}},
      {"an element destroyed", [](Scene& s) { s.a->Destroy(); }, V{"B"}},
      {"an element deactivated", [](Scene& s) { s.a->SetActive(false); }, V{"B"}},
      {"an element activated", [](Scene& s) { s.h->SetActive(true); }, V{"A", "B", "H"}},
      {"a component disabled", [](Scene& s) { s.tallyA->SetEnabled(false); }, V{"B"}},
      {"a component enabled", [](Scene& s) { s.tallyD->SetEnabled(true); }, V{"A", "B", "D"}},
      {"an element moved under a later one", [](Scene& s) { s.a->SetParent(s.b); }, V{"B", "A"}},
      {"an element moved under an inactive one", [](Scene& s) { s.a->SetParent(s.h); }, V{"B"}},
      {"an inactive element's child moved out",
       [](Scene& s) {
         s.h->CreateChild("K")->AddComponent<Tally>("K", &s.updates);
         s.t.Frames(1);
         s.h->Find("K")->SetParent(s.b);
       },
       V{"A", "B", "K"}},
      {"an element made a root", [](Scene& s) { s.a->SetParent(nullptr); }, V{"B", "A"}},
      {"a new root",
       [](Scene& s) { s.t.platform->CreateRoot("R")->AddComponent<Tally>("R", &s.updates); },
       V{"A", "B", "R"}},
      {"an element moved to the end", [](Scene& s) { s.a->SetAsLastSibling(); }, V{"B", "A"}},
      {"an element moved to the front", [](Scene& s) { s.b->SetAsFirstSibling(); }, V{"B", "A"}},
      {"an element given a sibling index", [](Scene& s) { s.a->SetSiblingIndex(1); }, V{"B", "A"}},
      {"a template built under an element",
       [](Scene& s) { ASSERT_TRUE(s.t.platform->Instantiate("Prefabs/Piece", s.a)); },
       V{"A", "T", "I", "B"}},
      {"a template built as a root",
       [](Scene& s) { ASSERT_TRUE(s.t.platform->Instantiate("Prefabs/Piece", nullptr)); },
       V{"A", "B", "T", "I"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Scene scene;
    change.make(scene);
    EXPECT_EQ(scene.NextFrame(), change.updated);
    // The list collected after the change holds too.
    EXPECT_EQ(scene.NextFrame(), change.updated);
  }
}

// Changes made by a component during the frame count at once for the
// components after it; the list is collected again the next frame.
class Switcher : public Component {
 public:
  std::function<void()> action;
  void Update() override {
    if (action) std::exchange(action, nullptr)();
  }
};

TEST(FrameList, ChangesDuringTheFrameStopLaterComponentsAtOnce) {
  Scene s;
  Element* first = s.t.platform->Canvas()->CreateChild("First");
  first->SetAsFirstSibling();
  auto* switcher = first->AddComponent<Switcher>();
  s.t.Frames(1);

  switcher->action = [&s] {
    s.b->SetActive(false);
    s.tallyA->SetEnabled(false);
  };
  EXPECT_EQ(s.NextFrame(), std::vector<std::string>{});
  switcher->action = [&s] {
    s.b->SetActive(true);
    s.a->Destroy();
  };
  // B was off the list this frame collected; it joins the next one.
  EXPECT_EQ(s.NextFrame(), std::vector<std::string>{});
  EXPECT_EQ(s.NextFrame(), std::vector<std::string>{"B"});
}

TEST(FrameList, LayoutsAddedOrMovedLaterArePlaced) {
  TestPlatform t;
  Element* row = t.platform->Canvas()->CreateChild("Row");
  row->SetSize({300, 100});
  Element* left = row->CreateChild("Left");
  Element* right = row->CreateChild("Right");
  t.Frames(1);

  auto* layout = row->AddComponent<HorizontalLayout>();
  t.Frames(1);
  EXPECT_FLOAT_EQ(left->localPosition().x, -100);
  EXPECT_FLOAT_EQ(right->localPosition().x, 0);

  // A layout switched off leaves its children where they are.
  layout->SetEnabled(false);
  t.Frames(1);
  right->SetLocalPosition({90, 0, 0});
  t.Frames(1);
  EXPECT_FLOAT_EQ(right->localPosition().x, 90);
  layout->SetEnabled(true);
  t.Frames(1);
  EXPECT_FLOAT_EQ(right->localPosition().x, 0);
}

}  // namespace
}  // namespace vesk::engine
