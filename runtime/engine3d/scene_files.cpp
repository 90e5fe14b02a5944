// Scene files: ";DDW" INI documents gathering .ddd meshes and their images into
// one multi-surface object slot.
#include "runtime/engine3d/scene_files.h"

#include <cstring>
#include <string>

#include "runtime/engine3d/ddd_mesh_files.h"
#include "runtime/engine3d/object_slots.h"
#include "runtime/files/ini_documents.h"
#include "runtime/files/media_archive.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/texture_upload.h"

namespace {

// More textures or meshes than a scene holds; larger counts are read as this.
constexpr int32_t kMaxSceneEntries = 4096;

int32_t SceneCount(const IniDocument& document, const char* section) {
  const int32_t count = StringToInt(document.Get(section, "count", "0"));
  return count < 0 ? 0 : count > kMaxSceneEntries ? kMaxSceneEntries : count;
}

// The entry's file name after the scene's folder, as the media resolver finds it.
std::string SceneEntryName(const IniDocument& document, const char* section, const std::string& key,
                           const std::string& folder) {
  const RtString value = document.Get(section, RtString(key.c_str()), "");
  char resolved[kMediaNameCapacity];
  const std::string wanted = folder + value.c_str();
  if (ResolveMediaFile(MainMediaArchive, wanted.c_str(), resolved, true)) return resolved;
  return wanted;
}

// A texture number as the scene gives it: 1-based, 0 and below kept as they are.
int32_t SceneTextureNumber(const IniDocument& document, const std::string& key) {
  const int32_t value = StringToInt(document.Get("objects", RtString(key.c_str()), "0"));
  return value > 0 ? value - 1 : value;
}

}  // namespace

int LoadScene(const char* fileName, ObjectSlot& slot, uint32_t colourKey) {
  slot.used = 1;
  slot.multiSurface = 1;
  IniDocument document;
  document.Load(RtString(fileName));

  const std::string name = fileName;
  const size_t cut = name.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);

  const int32_t textureCount = SceneCount(document, "textures");
  slot.DeleteTextures();
  if (slot.textures.Reserve(textureCount)) {
    // an image that fails to load leaves its entry 0: no texture
    std::memset(slot.textures.data, 0, sizeof(uint32_t) * static_cast<size_t>(textureCount));
    slot.textures.count = textureCount;
  }
  for (int32_t i = 0; i < slot.textures.count; ++i) {
    const std::string image = SceneEntryName(document, "textures", std::to_string(i + 1), folder);
    RgbaImage picture;
    if (!LoadImageFile(picture, image.c_str(), static_cast<int32_t>(colourKey))) continue;
    if (picture.hasAlpha == 0) BleedTransparentColours(picture);
    UploadTexture(picture, 0, 0, 0, 0, &slot.textures.data[i], nullptr, false, false);
  }

  const int32_t meshCount = SceneCount(document, "objects");
  slot.surfaces.step = slot.surfaces.minimum = 1;
  if (!slot.surfaces.Reserve(meshCount)) return 1;
  while (slot.surfaces.count < meshCount) slot.surfaces.AppendRecord();
  for (int32_t j = 0; j < meshCount; ++j) {
    MeshObjectX& surface = slot.surfaces.data[j];
    const std::string number = std::to_string(j + 1);
    ReadDddMesh(&surface, SceneEntryName(document, "objects", number, folder).c_str());
    surface.spriteA = SceneTextureNumber(document, number + "ta");
    surface.spriteB = SceneTextureNumber(document, number + "tb");
    CompleteLoadedSurface(surface);
  }
  return 1;
}
