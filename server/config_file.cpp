/*
 * Turns the text of a settings file into key and value entries, or into one message about the
 * first bad line. A file is loaded whole, up to a size limit, and its text goes through the same
 * line parser, whose error then gets the file's name in front. Each entry keeps its line number,
 * so that a caller checking the keys can still point at the line.
 */
#include "server/config_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vesk::server {

namespace {

std::string_view Trim(std::string_view text) {
  // '\r' counts as space because lines are split at '\n' only: without it a CRLF file's "a = 1\r"
  // would give the value "1\r".
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A settings file is a few lines; anything much larger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

}  // namespace

std::variant<std::vector<ConfigEntry>, std::string> ReadConfigText(std::string_view text) {
  std::vector<ConfigEntry> entries;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // On a last line without '\n', end is npos and end + 1 would wrap to 0, removing nothing and
    // looping forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits: "a = b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (equals == std::string_view::npos) return where + "not a \"key = value\" line";
    ConfigEntry entry{number, std::string(Trim(line.substr(0, equals))),
                      std::string(Trim(line.substr(equals + 1)))};
    if (entry.key.empty()) return where + "a value without a key";
    if (entry.value.empty()) return where + entry.key + " has no value";
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::variant<std::vector<ConfigEntry>, std::string> ReadConfigFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read (" + std::strerror(errno) + ")";
  // One byte over the limit is enough to tell: 65536 bytes pass, while a larger file fills all
  // 65537 and is refused without reading the rest.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return file.string() + ": cannot be read";
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) return file.string() + ": larger than a settings file can be";
  auto entries = ReadConfigText(text);
  if (auto* error = std::get_if<std::string>(&entries)) return file.string() + ": " + *error;
  return entries;
}

}  // namespace vesk::server
