// The engine's GLSL shader slots and which one is current.
#pragma once
#include <cstdint>

constexpr int kShaderSlotCount = 255;

// Receives one line of a shader failure; may be null.
using ShaderReporter = void (*)(const char* text);

// A GLSL program and its two shader objects; 0 = none.
struct ShaderSlot {
  uint32_t program;
  uint32_t vertexShader;
  uint32_t fragmentShader;
};

struct ShaderTable {
  ShaderTable() = default;
  // Deletes every program and shader object still held (shader_slots.cpp).
  ~ShaderTable();
  ShaderTable(const ShaderTable&) = delete;
  ShaderTable& operator=(const ShaderTable&) = delete;

  ShaderSlot shaderSlots[kShaderSlotCount] = {};
  int32_t currentShader = -1;  // -1 for none
};
