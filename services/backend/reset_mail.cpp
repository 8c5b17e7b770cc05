/*
 * Composes a password reset mail and leaves it as a text file in the outbox folder; nothing here
 * sends it. The folder is made ready first, then the name is drawn, the text built and the file
 * created. A folder or file that cannot be made ends the call with the helper's error text.
 */
#include "services/backend/reset_mail.h"

#include <sstream>

#include "services/backend/private_files.h"
#include "services/backend/random_tokens.h"
#include "services/backend/utc_text.h"

namespace vesk::services::backend {

std::optional<std::filesystem::path> WriteResetMail(const std::filesystem::path& outbox,
                                                    std::string_view email, std::string_view token,
                                                    std::chrono::system_clock::time_point expiresAt,
                                                    std::string& error) {
  if (!MakePrivateFolder(outbox, error)) return std::nullopt;
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The random part keeps mails of the same millisecond apart, and its URL-safe alphabet has no
  // slash that would split the file name.
  const std::filesystem::path file =
      outbox / ("reset-" + std::to_string(millis) + "-" + RandomUrlSafeText(6) + ".txt");
  std::ostringstream out;
  out << "To: " << email << "\n"
      << "Subject: Reset your Vesk password\n"
      << "\n"
      << "Someone asked to reset the password of your Vesk account.\n"
      << "To choose a new password, run:\n"
      << "\n"
      << "    vesk --reset-password " << token << "\n"
      << "\n"
      << "The code works once and expires at " << UtcText(expiresAt, "%Y-%m-%d %H:%M:%S UTC")
      << ".\n"
      << "If you did not ask for this, you can ignore this mail.\n";
  // A name already taken is a failure here, so an earlier mail is not overwritten.
  if (!WriteNewPrivateFile(file, out.str(), error)) return std::nullopt;
  return file;
}

}  // namespace vesk::services::backend
