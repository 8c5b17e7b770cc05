#pragma once

#include <filesystem>

namespace vesk::tools {

// The folder of the game's screens, pictures, sounds and font that the
// program hands every device: $VESK_RESOURCES when set; else the folder
// installed next to the program (PREFIX/bin/vesk: PREFIX/share/vesk); else,
// for a program of the build tree, the checkout's resources/. An installed
// program never falls back to a checkout, so a broken install shows.
std::filesystem::path FindResources();

// True when the folder holds the game's screens.
bool HoldsResources(const std::filesystem::path& folder);

}  // namespace vesk::tools
