#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The download site named in the invitation text until a setting gives
// another; the embedded backend publishes the same default.
inline constexpr std::string_view kDefaultDownloadSite = "https://vesk.example/download";

// The invitation text used until the one under "shareText" has been fetched;
// the room screen puts the room code in place of "{code}".
inline std::string DefaultShareText(std::string_view downloadSite) {
  return "Come play video chat card games with me. Download the app at " +
         std::string(downloadSite) + " Then use room code: {code}";
}

}  // namespace vesk
