/*
 * Saves a phone's picture as a PNG in a folder under the working folder, making that folder first
 * and failing the running test if writing fails.
 */
#include "tests/room_screen/write_picture.h"

#include <filesystem>

#include "render/offscreen.h"

namespace vesk::testing {

void WritePicture(Phone& phone, const std::string& folder, const std::string& name) {
  const std::filesystem::path at = std::filesystem::current_path() / folder;
  std::filesystem::create_directories(at);
  std::string error;
  EXPECT_TRUE(render::WriteScreenshot(phone.Platform(), at / (name + ".png"), &error)) << error;
}

}  // namespace vesk::testing
