#pragma once

#include <string>

#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {

// Writes the phone's last frame to <working folder>/<folder>/<name>.png, for
// a person to look at.
void WritePicture(Phone& phone, const std::string& folder, const std::string& name);

}  // namespace vesk::testing
