/*
 * Tests building element trees from JSON templates in the assets folder. A test writes a template,
 * has the Platform instantiate it, and gets a result that converts to true and carries the
 * element, or converts to false and carries an error text. The good page covers fields,
 * components, references between elements and a component type registered by the app. The broken
 * ones check that a failure names its place and leaves nothing under the Canvas.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// References such as textComponent are paths from the template's root, without the root's own
// name. EmailField refers to a Text that is its own child and so comes later in the file, which
// means references have to work forwards.
constexpr const char* kPage = R"({
  "name": "LoginPage",
  "size": [1080, 1920],
  "children": [
    {"name": "LoginStep", "position": [0, 100, 0], "children": [
      {"name": "EmailField", "size": [600, 90],
       "components": [{"type": "Image", "color": [1, 1, 1, 0.5]},
                      {"type": "InputField", "characterLimit": 40, "textComponent": "LoginStep/EmailField/Text"},
                      {"type": "FocusMark", "mainParent": "", "offset": 0.8}],
       "children": [{"name": "Text", "components": [{"type": "Text", "fontSize": 30, "alignment": "left"}]}]},
      {"name": "LoginButton", "active": false, "rotation": [0, 0, 5], "scale": [2, 2, 1],
       "components": [{"type": "Button", "interactable": false, "cancel": true}]}
    ]},
    {"name": "Scroll View", "components": [{"type": "ScrollView", "content": "Scroll View/Viewport/Content", "vertical": false}],
     "children": [{"name": "Viewport", "components": [{"type": "Mask"}],
                   "children": [{"name": "Content", "components": [{"type": "HorizontalLayout", "spacing": 10}]}]}]}
  ]
})";

// An app component made by name, with a reference to another element.
class FocusMark : public Component {
 public:
  ElementRef mainParent;
  float offset = 0;
};

// Must run before the template is instantiated: a type name that isn't registered makes the whole
// template fail.
void RegisterFocusMark(Platform& platform) {
  platform.Components().Register("FocusMark", [](ComponentProps& props) {
    auto mark = std::make_unique<FocusMark>();
    // Hands over the address of the member, not a value. The component lives on the heap and
    // moving the unique_ptr leaves it in place, so the address stays good after the factory
    // returns.
    props.Reference("mainParent", &mark->mainParent);
    // The second argument is the value used when the template has no such field.
    mark->offset = props.Float("offset", 0);
    // The conversion is spelled out because the lambda's return type is deduced from it; a plain
    // return of mark would make it unique_ptr<FocusMark>.
    return std::unique_ptr<Component>(std::move(mark));
  });
}

TEST(Templates, BuildsTheTreeWithComponentsAndReferences) {
  TestPlatform t;
  t.assets.Write("Prefabs/LoginPage.json", kPage);
  RegisterFocusMark(*t.platform);

  // The name is given without the .json that the file on disk has.
  const auto result = t.platform->Instantiate("Prefabs/LoginPage", t.platform->Canvas());
  // Ends the test on failure, with the error shown, since everything below uses the element.
  ASSERT_TRUE(result) << result.error;
  Element* page = result.element;
  EXPECT_EQ(page->name(), "LoginPage");
  EXPECT_EQ(page->parent(), t.platform->Canvas());

  Element* field = page->Find("LoginStep/EmailField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->size(), (Vec2{600, 90}));
  // The fourth number of a color is its alpha.
  EXPECT_FLOAT_EQ(field->GetComponent<Image>()->color.a, 0.5f);
  auto* input = field->GetComponent<InputField>();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->characterLimit, 40);
  // The reference must point at the very element the lookup finds in this tree, not merely at one
  // with the same name.
  EXPECT_EQ(input->textComponent.Get(), page->Find("LoginStep/EmailField/Text"));
  EXPECT_EQ(field->GetComponent<FocusMark>()->mainParent.Get(), page);
  EXPECT_FLOAT_EQ(field->GetComponent<FocusMark>()->offset, 0.8f);
  EXPECT_EQ(page->Find("LoginStep/EmailField/Text")->GetComponent<Text>()->alignment,
            TextAlignment::Left);

  // Find also reaches elements that are inactive, as this button is.
  Element* button = page->Find("LoginStep/LoginButton");
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(button->GetComponent<Button>()->interactable);
  // The template field is called cancel, the member isCancel.
  EXPECT_TRUE(button->GetComponent<Button>()->isCancel);
  EXPECT_EQ(button->localScale(), (Vec3{2, 2, 1}));
  EXPECT_EQ(button->localEulerAngles(), (Vec3{0, 0, 5}));
  EXPECT_EQ(page->Find("LoginStep")->localPosition(), (Vec3{0, 100, 0}));

  auto* scroll = page->Find("Scroll View")->GetComponent<ScrollView>();
  EXPECT_EQ(scroll->content.Get(), page->Find("Scroll View/Viewport/Content"));
  EXPECT_FALSE(scroll->vertical);

  // A second instance is a separate tree.
  const auto again = t.platform->Instantiate("Prefabs/LoginPage", t.platform->Canvas());
  ASSERT_TRUE(again);
  // Building the same template twice gives separate elements, and both stay under the Canvas,
  // hence the count of 2.
  EXPECT_NE(again.element, page);
  EXPECT_EQ(t.platform->Canvas()->ChildCount(), 2u);
}

TEST(Templates, WorldPositionStaysTakesTheTemplateValuesAsWorldValues) {
  TestPlatform t;
  // With no name in the template, the element takes the file's name; the FindRoot call below looks
  // for Card.
  t.assets.Write("Prefabs/Card.json", R"({"position": [1, 2, 0]})");
  Element* parent = t.platform->Canvas()->CreateChild("Parent");
  parent->SetLocalPosition({100, 0, 0});

  // With false the position is read as local, so it arrives unchanged as 1, 2.
  const auto local = t.platform->Instantiate("Prefabs/Card", parent, false);
  ASSERT_TRUE(local);
  EXPECT_EQ(local.element->localPosition(), (Vec3{1, 2, 0}));
  // With true it is read as world units. At 192 UI units to one world unit and with the parent
  // moved by 100, the local x would be 192 - 100 = 92, which is why the world position is checked,
  // with room for rounding.
  const auto world = t.platform->Instantiate("Prefabs/Card", parent, true);
  ASSERT_TRUE(world);
  EXPECT_NEAR(world.element->position().x, 1, 1e-4f);
  EXPECT_NEAR(world.element->position().y, 2, 1e-4f);
  // A null parent makes the new element a root.
  const auto root = t.platform->Instantiate("Prefabs/Card", nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ(t.platform->FindRoot("Card"), root.element);
}

// Every broken template is refused as a whole, with the file and the element
// path in the error and in the log.
TEST(Templates, BrokenTemplatesBuildNothingAndSayWhere) {
  // One broken template, the text its error must contain, and a label that tells the cases apart
  // in failure messages.
  struct Case {
    const char* what;
    const char* json;
    const char* fragment;  // besides the file name
  };
  // The templates give their root no name, so the expected paths begin with Broken, from the file
  // name. Each has one mistake, and the expected text gives the path down to the element at fault
  // and, where there is one, the field.
  const Case cases[] = {
      {"bad JSON", R"({"children": [ {"name": "A"} )", "bad JSON"},
      {"unknown component", R"({"children": [{"name": "Panel", "children": [{"name": "Ok",
         "components": [{"type": "Buton"}]}]}]})",
       "element 'Broken/Panel/Ok': unknown component type 'Buton'"},
      {"field of the wrong type", R"({"children": [{"name": "Label",
         "components": [{"type": "Text", "fontSize": "big"}]}]})",
       "element 'Broken/Label': Text: field 'fontSize' must be a number"},
      {"element field of the wrong type", R"({"children": [{"name": "Panel", "active": "yes"}]})",
       "element 'Broken/Panel': field 'active' must be true or false"},
      {"misspelt component field", R"({"components": [{"type": "Button", "interactible": false}]})",
       "element 'Broken': Button: unknown field 'interactible'"},
      {"reference to nothing", R"({"children": [{"name": "List",
         "components": [{"type": "ScrollView", "content": "List/Viewport/Content"}]}]})",
       "element 'Broken/List': field 'content' names no element: 'List/Viewport/Content'"},
      {"child without a name", R"({"children": [{"active": true}]})",
       "child 0 must be an object with a text field 'name'"},
  };
  for (const Case& c : cases) {
    // A new Platform for each case, so that the log search and the child count can't pick up
    // anything from an earlier one.
    TestPlatform t;
    t.assets.Write("Prefabs/Broken.json", c.json);
    const auto result = t.platform->Instantiate("Prefabs/Broken", t.platform->Canvas());
    // EXPECT rather than ASSERT, so one failing case does not hide those after it.
    EXPECT_FALSE(result) << c.what;
    EXPECT_NE(result.error.find("Prefabs/Broken.json"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << c.what << ": " << result.error;
    EXPECT_TRUE(t.Logged(c.fragment)) << c.what;
    // Even where the mistake sits deep in the tree, the parents above it must not stay behind on
    // the Canvas.
    EXPECT_EQ(t.platform->Canvas()->ChildCount(), 0u) << c.what;
  }
}

TEST(Templates, RefusesMissingFilesAndPathsOutsideTheAssets) {
  TestPlatform t;
  t.data.Write("secret.json", "{}");
  for (const char* path : {"Prefabs/Missing", "../secret", "/etc/passwd", "Prefabs//X", ""}) {
    // Refusal comes back as a false result with a message. An exception would fail the test.
    const auto result = t.platform->Instantiate(path, nullptr);
    EXPECT_FALSE(result) << path;
    EXPECT_FALSE(result.error.empty()) << path;
  }
}

}  // namespace
}  // namespace vesk::engine
