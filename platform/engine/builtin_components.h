#pragma once

namespace vesk::engine {

class ComponentRegistry;

// The engine's widgets under their template names: Image, RawImage, Text,
// Button, Toggle, InputField, ScrollView, Mask, HorizontalLayout, Collider2D.
void RegisterBuiltinComponents(ComponentRegistry& registry);

}  // namespace vesk::engine
