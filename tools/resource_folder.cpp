/*
 * Chooses the resource folder from the environment and from where the running program lies. The
 * filesystem queries take an error_code, so a link or folder that cannot be read gives an empty
 * path or false and no exception.
 */
#include "tools/resource_folder.h"

#include <cstdlib>
#include <system_error>

namespace vesk::tools {

namespace {

// The running program, as the kernel names it.
std::filesystem::path ThisProgram() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// Compares the paths as text, without the disk: /b/tools/vesk against /b gives tools/vesk, inside;
// /c/vesk gives ../c/vesk, outside.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::filesystem::path FindResources() {
  // A variable that is set but empty counts as unset; any other value is returned without a look
  // at the folder.
  if (const char* env = std::getenv("VESK_RESOURCES"); env != nullptr && *env != '\0') return env;
  const std::filesystem::path program = ThisProgram();
  const std::filesystem::path installed =
      (program.parent_path() / VESK_RESOURCES_FROM_PROGRAM).lexically_normal();
  if (HoldsResources(installed)) return installed;
  if (IsInside(program, VESK_BUILD_TREE)) return VESK_CHECKOUT_RESOURCES;
  return installed;
}

bool HoldsResources(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_directory(folder / "Prefabs", error);
}

}  // namespace vesk::tools
