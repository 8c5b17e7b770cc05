#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk::engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string tag;
  std::string text;
};

// One device's application log. Lines go to the sink; the default sink writes
// "[tag] LEVEL: text" to stderr. Any thread may log; the sink is called under
// a lock, one line at a time (so a sink must not log itself).
class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  explicit Log(std::string tag);

  void Info(std::string_view text);
  void Warning(std::string_view text);
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text);

  // Replaces the sink; an empty sink restores the stderr one.
  void SetSink(Sink sink);
  const std::string& tag() const { return tag_; }

 private:
  std::string tag_;
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace vesk::engine
