// The kit's .vec files: a full round trip, byte-identical saves, and damaged files refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drawing/CVecFormat.h"
#include "platform/drawing/Cad.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::FileContent;

// Works through the kit's C calls on a fresh drawing and a temporary folder for each test. The
// reading tests save m_drawing, then open the file in a second drawing, either as it is or with
// its bytes changed. SetUp and TearDown own m_drawing, while a second drawing belongs to the test
// that created it and is deleted there.
class VecFiles : public testing::Test {
 protected:
  void SetUp() override { m_drawing = CadCreate(); }
  void TearDown() override { CadDelete(m_drawing); }

  // One entity of every type and layers in every state.
  void FillDrawing() {
    const uint64_t holes = CadAddLayer(m_drawing, "Holes", 1, 0xEE6BA7FD, -3);
    // The round trip compares this color as RGB, through CadGetColorRGB, so the number
    // CadSeekColor gives may differ between the two drawings.
    const uint64_t tiles = CadAddLayer(m_drawing, "Tiles", CadSeekColor(CadRGB(10, 20, 30)), 0xEE6BA7FD, 50);
    const uint64_t gone = CadAddLayer(m_drawing, "Gone", 3, 0xEE6BA7FD, -3);
    CadLayerPutLock(holes, 1);
    CadLayerPutVisible(tiles, 0);
    CadLayerPutLevel(holes, 7);
    CadPutLwDisplay(m_drawing, 1);

    // The vertex calls name no drawing: they collect points that the next CadAddPolyline takes.
    // Clearing first keeps vertices left by an earlier caller out of this outline.
    CadClearVertices();
    CadAddVertex(500000.25, 4000000.5, 12.0);
    CadAddVertex(500010.25, 4000000.5, 13.0);
    CadAddVertex(500010.25, 4000010.5, 14.0);
    const uint64_t outline = CadAddPolyline(m_drawing, 0, 1);
    CadEntityPutLayerID(outline, m_drawing, CadLayerGetID(holes));
    CadEntityPutFilled(outline, 1);
    CadEntityPutColor(outline, CadSeekColor(CadRGB(200, 100, 50)));
    CadEntityPutBorder(outline, 1);
    CadEntityPutBorderColor(outline, 7);
    CadEntityPutLineweight(outline, 50);
    const uint64_t rect = CadAddRect(m_drawing, 1, 2, 0, 3, 4, 0.5);
    // Hidden is not erased: this rectangle must still be in the file and counts among the six
    // entities read back.
    CadEntityPutVisible(rect, 0);
    CadAddCircle(m_drawing, 5, 6, 0, 7);
    // The quotes, the bar and the spaces would show a writer that treats any of them as a
    // delimiter. The spaces in the raster's path below do the same for file names.
    const uint64_t label = CadAddText(m_drawing, "tile \"7\" | north", 8, 9, 0.0);
    CadTextPutAlign(label, kCadAlignCenter);
    CadTextPutAngle(label, 0.25);
    CadEntityPutColor(CadAddPoint(m_drawing, -1.5, 2.5, 3.5), 5);
    CadEntityPutLayerID(label, m_drawing, CadLayerGetID(tiles));
    const uint64_t raster = CadAddImagePlace(m_drawing, 101, 640, 480, 10, 20, 0.0, 2.0);
    CadImagePutFile(raster, "/data/area 1/area 1_DSM.gtif");
    const uint64_t erased = CadAddRect(m_drawing, 0, 0, 0, 1, 1, 0);
    CadEntityErase(erased, 1);
    // The rectangle has to be put on the layer while the layer still exists. Deleting the layer
    // afterwards must then keep both out of the saved file.
    CadEntityPutLayerID(CadAddRect(m_drawing, 9, 9, 0, 1, 1, 0), m_drawing, CadLayerGetID(gone));
    CadLayerPutDeleted(gone, 1);
  }

  uint64_t m_drawing = 0;
  quivane::testing::TemporaryFolder m_folder{"kit-vec"};
};

TEST_F(VecFiles, RoundTripKeepsEverythingAndASecondSaveIsByteIdentical) {
  FillDrawing();
  const std::string first = (m_folder / "first.vec").string(), second = (m_folder / "second.vec").string();
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, first.c_str()), 1) << CadGetLastError();

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, first.c_str()), 1) << CadGetLastError();
  // Reading adds layers and entities to the drawing, yet a drawing just opened must not count as
  // changed.
  EXPECT_EQ(CadGetDirty(copy), 0);
  ASSERT_EQ(CadFileSaveAs(copy, 0, second.c_str()), 1);
  // Comparing whole files also covers the fields that are not checked one by one below, such as
  // the border color and the text alignment.
  EXPECT_EQ(FileContent(first), FileContent(second));

  // What was read: erased entities and the deleted layer were left out.
  EXPECT_EQ(CadGetLayerCount(copy), 3);
  EXPECT_EQ(CadGetLayerByName(copy, "Gone"), 0u);
  // FillDrawing adds eight entities. The erased rectangle and the one on "Gone" drop out, which
  // leaves the outline, the hidden rectangle, the circle, the text, the point and the raster.
  EXPECT_EQ(CadGetEntityCount(copy), 6);
  const uint64_t holes = CadGetLayerByName(copy, "Holes");
  EXPECT_EQ(CadLayerGetLock(holes), 1);
  EXPECT_EQ(CadLayerGetLevel(holes), 7);
  EXPECT_EQ(CadLayerGetVisible(CadGetLayerByName(copy, "Tiles")), 0);
  EXPECT_EQ(CadGetColorRGB(CadLayerGetColor(CadGetLayerByName(copy, "Tiles"))), CadRGB(10, 20, 30));
  EXPECT_EQ(CadGetLwDisplay(copy), 1);

  // The outline is the only entity put on "Holes", so the layer's first entity must be it.
  const uint64_t outline = CadLayerGetFirstEntity(copy, holes);
  ASSERT_EQ(CadEntityGetType(outline), kCadEntPolyline);
  double x, y, z;
  CadPlineGetVer(outline, 0, &x, &y, &z);
  EXPECT_EQ(x, 500000.25);
  EXPECT_EQ(y, 4000000.5);
  EXPECT_EQ(z, 12.0);
  EXPECT_EQ(CadEntityGetFilled(outline), 1);
  EXPECT_EQ(CadEntityGetLineweight(outline), 50);
  EXPECT_EQ(CadGetColorRGB(CadEntityGetColor(outline)), CadRGB(200, 100, 50));

  uint64_t raster = 0, label = 0, point = 0;
  // The drawing holds one entity of each of these three types, so the order of the walk does not
  // matter. A type that was not read leaves its handle at 0.
  for (uint64_t e = CadGetFirstEntity(copy); e; e = CadGetNextEntity(copy, e)) {
    if (CadEntityGetType(e) == kCadEntImagePlace) raster = e;
    if (CadEntityGetType(e) == kCadEntText) label = e;
    if (CadEntityGetType(e) == kCadEntPoint) point = e;
  }
  EXPECT_EQ(CadTextGetAngle(label), 0.25);
  CadPlineGetVer(point, 0, &x, &y, &z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({-1.5, 2.5, 3.5}));
  EXPECT_EQ(CadEntityGetColor(point), 5);
  char file[4096];
  CadImageGetFile(raster, file, sizeof(file));
  EXPECT_STREQ(file, "/data/area 1/area 1_DSM.gtif");
  EXPECT_EQ(CadImageGetCode(raster), 101);
  CadDelete(copy);
}

// Points and turned texts came with version 2: a drawing without them is written as version 1,
// which every kit reads, and a file keeps its version when it is saved again.
TEST_F(VecFiles, TheVersionWrittenIsTheLowestThatHoldsTheDrawing) {
  CadAddRect(m_drawing, 1, 2, 0, 3, 4, 0);
  const uint64_t label = CadAddText(m_drawing, "north", 0, 0, 1.0);
  const std::string path = (m_folder / "version.vec").string(), again = (m_folder / "again.vec").string();
  // Byte 8 is the lowest byte of the version, enough for the small numbers used here. The file is
  // read anew at each call, so the same path can be checked after every save.
  auto version = [&](const std::string& file) { return static_cast<int>(FileContent(file)[8]); };
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, path.c_str()), 1);
  EXPECT_EQ(version(path), 1);
  CadTextPutAngle(label, 0.5);
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, path.c_str()), 1);
  EXPECT_EQ(version(path), 2);

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  // The text was added after the rectangle, so it is the second entity. Turning it back to 0
  // leaves nothing that needs version 2; a 2 in the next save can then only come from the version
  // of the file that was opened.
  CadTextPutAngle(CadGetFirstEntity(copy) == 0 ? 0 : CadGetNextEntity(copy, CadGetFirstEntity(copy)), 0.0);
  ASSERT_EQ(CadFileSaveAs(copy, 0, again.c_str()), 1);
  EXPECT_EQ(version(again), 2);  // read as version 2, written as version 2
  CadDelete(copy);
}

TEST_F(VecFiles, DamagedFilesAreRefusedWithAnEmptyDrawing) {
  FillDrawing();
  const std::string good = (m_folder / "good.vec").string();
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, good.c_str()), 1);
  const std::string bytes = FileContent(good);

  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = bytes;
  // The file keeps its size, so this damage has to be found in the content.
  flipped[bytes.size() / 2] ^= 0x40;
  std::string newer = bytes;
  newer[8] = 3;  // version 3
  const Case cases[] = {
      {"empty", ""},
      {"another kind of file", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"},
      {"header only", bytes.substr(0, 12)},
      {"cut in the middle", bytes.substr(0, bytes.size() / 2)},
      {"last byte missing", bytes.substr(0, bytes.size() - 1)},
      {"one bit changed", flipped},
      {"newer version", newer},
      {"bytes after the end", bytes + "x"},
  };
  for (const Case& c : cases) {
    const std::string path = (m_folder / "bad.vec").string();
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the open. Each case replaces the file of the one before.
    std::ofstream(path, std::ios::binary) << c.bytes;
    const uint64_t drawing = CadCreate();
    // The drawing is not empty before the open. The counts of 0 entities and 1 layer therefore
    // show that a refused file also clears what the drawing held.
    CadAddRect(drawing, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(CadFileOpen(drawing, 0, path.c_str()), 0) << c.name;
    EXPECT_STRNE(CadGetLastError(), "") << c.name;
    EXPECT_EQ(CadGetEntityCount(drawing), 0) << c.name;
    EXPECT_EQ(CadGetLayerCount(drawing), 1) << c.name;
    CadDelete(drawing);
  }
}

// The bytes with their checksum made right again, as a writer of a later kit would make them.
std::string Resealed(std::string bytes) {
  // The checksum is the last four bytes, lowest byte first, and covers everything before them:
  // 0x11223344 is stored as 44 33 22 11. The bytes must number at least four, or the subtraction
  // wraps around.
  const uint32_t crc = CVecFormat::Checksum(bytes, bytes.size() - 4);
  for (int i = 0; i < 4; ++i)
    bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
  return bytes;
}

// Offsets in the file of a drawing with the layers "0" and "A" and one rectangle on "0": the
// drawing's flags, layer "0"'s flags, layer "A"'s id, the rectangle's flags.
constexpr size_t kDrawingFlags = 12, kLayerZeroFlags = 45, kLayerAId = 50, kRectangleFlags = 97;

TEST_F(VecFiles, FlagBitsOfALaterKitSurviveAReadAndASave) {
  CadAddLayer(m_drawing, "A", 3, 0xEE6BA7FD, -3);
  CadAddRect(m_drawing, 1, 2, 0, 3, 4, 0);
  const std::string path = (m_folder / "flags.vec").string(), again = (m_folder / "again.vec").string();
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, path.c_str()), 1);
  std::string bytes = FileContent(path);
  // The rectangle's type byte lies 17 bytes before its flags, at offset 80. Checking it first
  // makes a change of the layout fail here instead of setting bits in some other field.
  ASSERT_EQ(bytes[kRectangleFlags - 17], static_cast<char>(kCadEntRect));
  // The flags are stored lowest byte first, so bit 0 of the second byte is bit 8 of the whole
  // field.
  bytes[kDrawingFlags + 1] |= 0x01;  // bit 8
  bytes[kLayerZeroFlags] |= static_cast<char>(0x80);
  bytes[kRectangleFlags] |= 0x40;
  std::ofstream(path, std::ios::binary) << Resealed(bytes);

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  ASSERT_EQ(CadFileSaveAs(copy, 0, again.c_str()), 1);
  // The save must carry the three added bits along and compute a checksum over them, giving
  // exactly the bytes that were opened.
  EXPECT_EQ(FileContent(again), Resealed(bytes));
  CadDelete(copy);
}

TEST_F(VecFiles, LayerIdsOutsideTheirRangeAreRefused) {
  CadAddLayer(m_drawing, "A", 3, 0xEE6BA7FD, -3);
  CadAddRect(m_drawing, 1, 2, 0, 3, 4, 0);
  const std::string path = (m_folder / "ids.vec").string();
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, path.c_str()), 1);
  const std::string bytes = FileContent(path);
  // The first added layer gets id 1. This guards the offset before the loop overwrites four bytes
  // there.
  ASSERT_EQ(bytes[kLayerAId], 1);

  struct Case {
    int32_t id;
    bool read;
  };
  // The ids cover a value far too high, a negative one and the highest one allowed. They are
  // written lowest byte first, so -5 becomes FB FF FF FF.
  for (const Case& c : {Case{2147483647, false}, Case{-5, false}, Case{kCadMaxLayerId, true}}) {
    std::string changed = bytes;
    for (int i = 0; i < 4; ++i)
      changed[kLayerAId + static_cast<size_t>(i)] = static_cast<char>(c.id >> (8 * i));
    // Without a correct checksum the file could be refused for that alone, and the range of the id
    // would not be tested.
    std::ofstream(path, std::ios::binary) << Resealed(changed);
    const uint64_t copy = CadCreate();
    ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), c.read ? 1 : 0) << c.id;
    if (c.read) {
      // The highest id is taken: no layer can be added any more, and none gets a taken id.
      EXPECT_EQ(CadLayerGetID(CadGetLayerByName(copy, "A")), kCadMaxLayerId);
      EXPECT_EQ(CadAddLayer(copy, "B", 3, 0xEE6BA7FD, -3), 0u);
    } else {
      // The message has to name the layer id, which shows that the file was refused for this
      // reason and not for another.
      EXPECT_NE(std::string(CadGetLastError()).find("layer id"), std::string::npos) << CadGetLastError();
    }
    CadDelete(copy);
  }
}

TEST_F(VecFiles, AFailedSaveLeavesNothingAtThePath) {
  CadAddRect(m_drawing, 0, 0, 0, 1, 1, 0);
  // A folder stands where the file should go: the rename cannot replace it.
  const fs::path blocked = m_folder / "blocked.vec";
  fs::create_directory(blocked);
  EXPECT_EQ(CadFileSaveAs(m_drawing, 0, blocked.string().c_str()), 0);
  EXPECT_TRUE(fs::is_directory(blocked));
  // Other extensions are refused as well. For .dwg the message must name the format, so that the
  // user learns why nothing was saved.
  EXPECT_EQ(CadFileSaveAs(m_drawing, 0, (m_folder / "out.dwg").string().c_str()), 0);
  EXPECT_NE(std::string(CadGetLastError()).find("DWG"), std::string::npos);
  EXPECT_EQ(CadFileSaveAs(m_drawing, 0, (m_folder / "out.txt").string().c_str()), 0);
  // Nothing else was left in the folder either (no temporary files).
  int files = 0;
  // Only regular files count, as the folder blocked.vec is meant to remain.
  for (const auto& entry : fs::directory_iterator(m_folder.Path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0);
}

}  // namespace
