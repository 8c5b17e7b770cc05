#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vesk {

// One entry of the card catalogue; built once and shared read-only.
struct CardModel {
  std::int32_t Id = 0;
  std::string Color;
  std::string Value;
  std::string Path;

  CardModel() = default;
  CardModel(std::int32_t id, std::string color, std::string value, std::string path)
      : Id(id), Color(std::move(color)), Value(std::move(value)), Path(std::move(path)) {}

  bool operator==(const CardModel&) const = default;
};

}  // namespace vesk
