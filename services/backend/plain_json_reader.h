/*
 * Parses JSON in one forward pass over the caller's text, handing each value to a SAX handler as
 * soon as it is read and building no tree itself. Read starts at the outermost value; Value picks
 * a branch by the first character, and Object and Array call back into Value for what they hold.
 * They move the one cursor at_ towards end_ and share text_ as the buffer for strings and keys.
 * The first outcome other than Read ends the whole walk and is passed up unchanged.
 */
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// A quick reader for the JSON text the app writes: ASCII strings with the
// short escapes, plain numbers, the literals. It hands the same events, in
// the same order, as nlohmann's SAX parser does to the same handler, and
// gives up (Unsure) at anything outside that plain subset or at any error,
// so the caller can parse the text again with nlohmann for its exact
// validation and failure text.
class PlainJsonReader {
 public:
  // Unsure can come after the handler has already had events, as with [1,x], so a caller that
  // parses the text again must first drop what the handler gathered.
  enum class Outcome { Read, Refused, Unsure };

  // Refused: the handler returned false from an event.
  template <class Handler>
  static Outcome Read(std::string_view text, Handler& handler) {
    PlainJsonReader reader(text);
    const Outcome outcome = reader.Value(handler);
    if (outcome != Outcome::Read) return outcome;
    reader.SkipSpace();
    // Text left after the value, as in 1 2, makes it Unsure even though the handler has had the
    // whole first value.
    return reader.at_ == reader.end_ ? Outcome::Read : Outcome::Unsure;
  }

 private:
  explicit PlainJsonReader(std::string_view text)
      : at_(text.data()), end_(text.data() + text.size()) {}

  static Outcome Handed(bool accepted) { return accepted ? Outcome::Read : Outcome::Refused; }

  void SkipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  // Reads a string after its opening quote into text_.
  bool String() {
    // The next string or key overwrites this buffer, so a handler must copy or move out what it
    // wants to keep.
    text_.clear();
    for (;;) {
      // Plain characters are appended as a run rather than one by one. The run stops at a quote, a
      // backslash, a control character, DEL or a non-ASCII byte, and only the first two are
      // handled further down.
      const char* run = at_;
      while (at_ != end_ && *at_ != '"' && *at_ != '\\' &&
             static_cast<unsigned char>(*at_) >= 0x20 && static_cast<unsigned char>(*at_) < 0x7f) {
        ++at_;
      }
      text_.append(run, at_);
      if (at_ == end_) return false;
      if (*at_ == '"') {
        ++at_;
        return true;
      }
      // Also steps past the backslash, so that the switch sees the character after it.
      if (*at_ != '\\' || ++at_ == end_) return false;
      switch (*at_++) {
        case '"':
          text_ += '"';
          break;
        case '\\':
          text_ += '\\';
          break;
        case '/':
          text_ += '/';
          break;
        case 'b':
          text_ += '\b';
          break;
        case 'f':
          text_ += '\f';
          break;
        case 'n':
          text_ += '\n';
          break;
        case 'r':
          text_ += '\r';
          break;
        case 't':
          text_ += '\t';
          break;
        default:
          return false;  // \u and anything else
      }
    }
  }

  template <class Handler>
  Outcome Number(Handler& handler) {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    auto digits = [this] {
      const char* first = at_;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      return at_ - first;
    };
    const auto whole = digits();
    // at_[-whole] is the first digit: a lone 0 passes, while 012 has three digits starting with 0
    // and is not JSON.
    if (whole == 0 || (whole > 1 && at_[-whole] == '0')) return Outcome::Unsure;
    bool isFloat = false;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (digits() == 0) return Outcome::Unsure;
      isFloat = true;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (digits() == 0) return Outcome::Unsure;
      isFloat = true;
    }
    // A fraction or an exponent is what makes a float, so 1.0 and 1e2 both go out as number_float,
    // with their text as written beside the value.
    if (isFloat) {
      double value = 0;
      const auto [end, error] = std::from_chars(start, at_, value);
      if (error != std::errc() || end != at_) return Outcome::Unsure;
      std::string token(start, at_);
      return Handed(handler.number_float(value, token));
    }
    // Only a minus sign picks the signed event: -5 goes out as number_integer, 5 as
    // number_unsigned.
    if (negative) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(start, at_, value);
      if (error != std::errc() || end != at_) return Outcome::Unsure;  // too big: a float
      return Handed(handler.number_integer(value));
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(start, at_, value);
    if (error != std::errc() || end != at_) return Outcome::Unsure;
    return Handed(handler.number_unsigned(value));
  }

  template <class Handler>
  Outcome Value(Handler& handler) {
    SkipSpace();
    if (at_ == end_) return Outcome::Unsure;
    switch (*at_) {
      case '{':
        return Object(handler);
      case '[':
        return Array(handler);
      case '"':
        ++at_;
        if (!String()) return Outcome::Unsure;
        return Handed(handler.string(text_));
      case 't':
        return Literal("true") ? Handed(handler.boolean(true)) : Outcome::Unsure;
      case 'f':
        return Literal("false") ? Handed(handler.boolean(false)) : Outcome::Unsure;
      case 'n':
        return Literal("null") ? Handed(handler.null()) : Outcome::Unsure;
      default:
        // Whatever is left has to be a number; a stray character, such as the closing bracket in
        // [1,], gives no digits there and ends as Unsure.
        return Number(handler);
    }
  }

  template <class Handler>
  Outcome Object(Handler& handler) {
    ++at_;
    // The largest size_t is how nlohmann's SAX interface says that the number of members is not
    // known beforehand.
    if (!handler.start_object(static_cast<std::size_t>(-1))) return Outcome::Refused;
    SkipSpace();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return Handed(handler.end_object());
    }
    for (;;) {
      SkipSpace();
      if (at_ == end_ || *at_ != '"') return Outcome::Unsure;
      ++at_;
      if (!String()) return Outcome::Unsure;
      SkipSpace();
      if (at_ == end_ || *at_ != ':') return Outcome::Unsure;
      ++at_;
      // The key has to go out before its value is read, as Value may overwrite text_.
      if (!handler.key(text_)) return Outcome::Refused;
      if (const Outcome member = Value(handler); member != Outcome::Read) return member;
      SkipSpace();
      if (at_ == end_) return Outcome::Unsure;
      if (*at_ == '}') {
        ++at_;
        return Handed(handler.end_object());
      }
      if (*at_++ != ',') return Outcome::Unsure;
    }
  }

  template <class Handler>
  Outcome Array(Handler& handler) {
    ++at_;
    if (!handler.start_array(static_cast<std::size_t>(-1))) return Outcome::Refused;
    SkipSpace();
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      return Handed(handler.end_array());
    }
    for (;;) {
      if (const Outcome item = Value(handler); item != Outcome::Read) return item;
      SkipSpace();
      if (at_ == end_) return Outcome::Unsure;
      if (*at_ == ']') {
        ++at_;
        return Handed(handler.end_array());
      }
      if (*at_++ != ',') return Outcome::Unsure;
    }
  }

  const char* at_;
  const char* end_;
  std::string text_;  // the string just read, reused
};

}  // namespace vesk::services::backend
