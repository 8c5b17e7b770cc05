/*
 * Builds the fallback invitation text around a given download site.
 */
#include "services/backend/service_settings.h"

namespace vesk::services::backend {

// Only the site is filled in; "{code}" is returned literally.
std::string DefaultShareText(std::string_view downloadSite) {
  return "Come play video chat card games with me. Download the app at " +
         std::string(downloadSite) + " Then use room code: {code}";
}

}  // namespace vesk::services::backend
