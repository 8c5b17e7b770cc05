#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::server {

// Whether JSON text nests objects and arrays deeper than depth, counted on
// the text itself (brackets in strings do not count), so that a hostile
// message is refused before a parser recurses into it. Text that is not
// JSON gets an answer too; the parser refuses it afterwards.
bool NestedDeeperThan(std::string_view text, std::size_t depth);

}  // namespace vesk::server
