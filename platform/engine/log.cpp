/*
 * Packs each message with its level and the log's tag into a line and hands it to the sink; the
 * level methods all go through Write.
 */
#include "platform/engine/log.h"

#include <iostream>

namespace vesk::engine {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    case LogLevel::Error:
      return "ERROR";
  }
  return "INFO";
}

void WriteToStderr(const LogLine& line) {
  std::cerr << '[' << line.tag << "] " << LevelName(line.level) << ": " << line.text << '\n';
}

}  // namespace

Log::Log(std::string tag) : tag_(std::move(tag)), sink_(WriteToStderr) {}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
  // Built before locking, so threads copy their text without waiting for one another.
  const LogLine line{level, tag_, std::string(text)};
  std::lock_guard lock(mutex_);
  sink_(line);
}

void Log::SetSink(Sink sink) {
  // The lock keeps the sink from being replaced while Write is calling it.
  std::lock_guard lock(mutex_);
  sink_ = sink ? std::move(sink) : Sink(WriteToStderr);
}

}  // namespace vesk::engine
