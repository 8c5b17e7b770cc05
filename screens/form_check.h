#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "screens/failure_messages.h"

namespace vesk {

namespace engine {
class InputField;
class Log;
class Text;
}  // namespace engine

// The input rules of one form panel and its error line. A refused attempt
// marks every field that breaks its rule, an empty one too, and lists each
// one's message in the error line, one a line; a message goes as soon as its
// field holds its rule again. A message of the flow's own (the backend said
// no) takes the whole line.
class FormCheck {
 public:
  struct Rule {
    engine::InputField* field;
    bool (*holds)(std::string_view text);
    // What the flow's failure table knows the broken rule by ("Wrong Email").
    std::string_view failure;
  };

  FormCheck() = default;
  FormCheck(engine::Text& errorLine, std::vector<Rule> rules, std::span<const FailureRow> table)
      : line_(&errorLine), rules_(std::move(rules)), table_(table) {}

  // Applies every rule to the texts the fields hold now; on a refusal marks
  // and lists the broken ones and logs what the flow refused.
  bool Passes(engine::Log& log, std::string_view flow);
  // A field's text changed: its message goes once its rule holds.
  void FieldChanged(const engine::InputField& field);
  // The flow's message in place of the fields' ones.
  void ShowFlowMessage(std::string_view message);

 private:
  void Rewrite();

  engine::Text* line_ = nullptr;
  std::vector<Rule> rules_;
  std::span<const FailureRow> table_;
  // Indices into rules_ of the rules whose messages the line lists.
  std::vector<std::size_t> listed_;
};

}  // namespace vesk
