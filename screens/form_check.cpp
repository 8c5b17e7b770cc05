/*
 * Checks a form's rules and keeps the error line in step with those still broken. Passes fills the
 * list of broken rules, FieldChanged shrinks it, and Rewrite rebuilds the line in rule order.
 */
#include "screens/form_check.h"

#include <algorithm>
#include <string>

#include "platform/engine/input_field.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "screens/validity_mark.h"

namespace vesk {

bool FormCheck::Passes(engine::Log& log, std::string_view flow) {
  listed_.clear();
  std::string refused;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const Rule& rule = rules_[i];
    if (rule.holds(rule.field->text())) continue;
    listed_.push_back(i);
    ShowWrongMark(*rule.field);
    refused += (refused.empty() ? "" : ", ") + std::string(rule.failure);
  }
  if (listed_.empty()) return true;
  log.Warning(std::string(flow) + " refused: " + refused);
  Rewrite();
  return false;
}

void FormCheck::FieldChanged(const engine::InputField& field) {
  const std::size_t before = listed_.size();
  // Only rules already listed are looked at, so a rule broken by typing appears at the next
  // Passes.
  std::erase_if(listed_, [&](std::size_t i) {
    return rules_[i].field == &field && rules_[i].holds(field.text());
  });
  if (listed_.size() != before) Rewrite();
}

void FormCheck::ShowFlowMessage(std::string_view message) {
  // With nothing listed, later field changes do not rewrite the line, and this message stays.
  listed_.clear();
  line_->text = std::string(message);
}

void FormCheck::Rewrite() {
  std::string text;
  for (const std::size_t i : listed_) {
    if (!text.empty()) text += '\n';
    text += MessageFor(rules_[i].failure, table_);
  }
  line_->text = std::move(text);
}

}  // namespace vesk
