// Fuzz driver of the kit's .vec reader: whatever the bytes, a file is refused with an empty
// drawing or read whole, and a drawing read saves to the very bytes it was read from. Each input
// goes in twice: as it is, and with its checksum made right, so that the fields behind the
// checksum meet the reader too.
#include <string>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CVecFormat.h"
#include "platform/drawing/Cad.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;

std::string Saved(uint64_t drawing) { return CVecFormat::Write(*CadRegistry().Drawing(drawing), nullptr); }

// A drawing with an entity of every type and layers in every state.
std::string EveryKindOfEntity() {
  const uint64_t drawing = CadCreate();
  const uint64_t roads = CadAddLayer(drawing, "Roads", 3, 0xEE6BA7FD, 50);
  CadLayerPutLock(roads, 1);
  CadLayerPutVisible(CadAddLayer(drawing, "Hidden", CadSeekColor(CadRGB(1, 2, 3)), 0, -3), 0);
  CadPutLwDisplay(drawing, 1);
  CadClearVertices();
  for (double x : {0.0, 10.0, 10.0}) CadAddVertex(x, x * 2, 1.5);
  const uint64_t outline = CadAddPolyline(drawing, 0, 1);
  CadEntityPutFilled(outline, 1);
  CadEntityPutLayerID(outline, drawing, CadLayerGetID(roads));
  CadEntityPutVisible(CadAddRect(drawing, 1, 2, 0, 3, 4, 0.5), 0);
  CadEntityPutBorder(CadAddCircle(drawing, 5, 6, 0, 7), 1);
  const uint64_t label = CadAddText(drawing, "north gate", 8, 9, 2.5);
  CadTextPutAlign(label, kCadAlignCenter);
  CadTextPutAngle(label, 0.5);
  CadAddPoint(drawing, 1, 2, 3);
  CadImagePutFile(CadAddImagePlace(drawing, 101, 64, 48, 10, 20, 0.0, 2.0), "/data/a_DSM.gtif");
  const std::string bytes = Saved(drawing);
  CadDelete(drawing);
  return bytes;
}

std::string Resealed(std::string bytes) {
  if (bytes.size() < 4) return bytes;
  const uint32_t crc = CVecFormat::Checksum(bytes, bytes.size() - 4);
  for (size_t i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
  return bytes;
}

void Check(const std::string& bytes) {
  const uint64_t drawing = CadCreate();
  CCadDrawing& model = *CadRegistry().Drawing(drawing);
  std::string error;
  if (CVecFormat::Read(bytes, model, error, nullptr)) {
    for (const auto& entity : model.Entities())
      if (!model.LayerById(entity->layerId)) FuzzFailure("an entity on a layer that was not read");
    if (Saved(drawing) != bytes) FuzzFailure("a drawing that was read saves to other bytes");
    // A layer can still be added (or ids are used up) without a clash.
    const uint64_t layer = CadAddLayer(drawing, "fuzz added layer", 1, 0, -3);
    if (layer && CadGetLayerByID(drawing, CadLayerGetID(layer)) != layer)
      FuzzFailure("a layer id used twice");
  } else if (CadGetEntityCount(drawing) != 0 || CadGetLayerCount(drawing) != 1 || error.empty()) {
    FuzzFailure("a refused file left more than the layer \"0\", or no reason");
  }
  CadDelete(drawing);
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  const uint64_t empty = CadCreate();  // written as version 1
  std::vector<std::string> seeds = {EveryKindOfEntity(), Saved(empty)};
  CadDelete(empty);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  Check(Resealed(bytes));
  return 0;
}
