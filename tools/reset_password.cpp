/*
 * Asks for a new password twice, checks the two entries here and then hands the password and the
 * token to the backend service, waiting for its answer. A check that fails prints its reason and
 * returns 1 before the service is called.
 */
#include "tools/reset_password.h"

#include <termios.h>
#include <unistd.h>

#include <future>
#include <iostream>

#include "services/backend/service.h"

namespace vesk::tools {

namespace {

// The app refuses passwords of fewer than 7 characters at login.
constexpr std::size_t kMinimumPasswordLength = 7;

// Reads one line; on a terminal the typed characters are not shown.
bool ReadSecretLine(std::istream& in, std::ostream& out, const char* prompt, std::string& line) {
  out << prompt << std::flush;
  // Echo is touched only when the input is std::cin itself and a terminal, so piped input and
  // other streams are read as they are.
  const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(in, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter is normally not echoed either, so the line break is written here.
    out << "\n";
  }
  return read;
}

}  // namespace

int RunResetPassword(services::backend::Service& service, const std::string& token,
                     std::istream& in, std::ostream& out) {
  std::string password;
  std::string again;
  if (!ReadSecretLine(in, out, "New password: ", password) ||
      !ReadSecretLine(in, out, "New password again: ", again)) {
    out << "No password given; nothing changed.\n";
    return 1;
  }
  if (password != again) {
    out << "The two passwords differ; nothing changed.\n";
    return 1;
  }
  if (password.size() < kMinimumPasswordLength) {
    out << "A password needs at least " << kMinimumPasswordLength
        << " characters; nothing changed.\n";
    return 1;
  }
  std::promise<std::string> outcome;
  // The callback holds a reference to outcome, which stays alive because get() below blocks until
  // the value is set. The completion therefore has to come from another thread or from within
  // OnDone.
  service.ResetPassword(token, password).OnDone([&outcome](const Task<void>& done) {
    outcome.set_value(done.Failed() ? done.Error().message : std::string());
  });
  const std::string failure = outcome.get_future().get();
  if (!failure.empty()) {
    out << "The password was not changed: " << failure << "\n";
    return 1;
  }
  out << "Your password has been changed. Log in with it in the game.\n";
  return 0;
}

}  // namespace vesk::tools
