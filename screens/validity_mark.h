#pragma once

namespace vesk {

namespace engine {
class InputField;
}

// Shows the mark of a form field, its child "Toggle": hidden while the field
// is empty, else on exactly when the field's rule holds. The mark only
// informs; the flows apply the rules again.
void ShowValidityMark(engine::InputField& field, bool ruleHolds);

// Shows the mark off, empty field or not: the form was refused for it.
void ShowWrongMark(engine::InputField& field);

}  // namespace vesk
