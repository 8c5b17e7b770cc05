#pragma once

#include <iosfwd>
#include <string>

namespace vesk::services::backend {
class Service;
}

namespace vesk::tools {

// `vesk --reset-password TOKEN`: asks twice for the new password (without
// echo on a terminal) and sets it with the token from the reset mail.
// Returns the program's exit code.
int RunResetPassword(services::backend::Service& service, const std::string& token,
                     std::istream& in, std::ostream& out);

}  // namespace vesk::tools
