/*
 * Turns a drawing into a byte string and back. The bytes hold a signature, a version, drawing
 * flags, the current layer id, the layers, the entities and a closing CRC-32, all numbers
 * little-endian. Fields carry no tags, so the writing and the reading code must go through the
 * same fields in the same order, and a new field needs a new version. Layers come before entities
 * because each entity is checked against the layers already read. Bad input throws inside the
 * reading helpers, and Read catches it, clears the drawing and returns the message.
 */
#include "platform/drawing/CVecFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/drawing/CCadDrawing.h"

namespace {

// An array without a closing zero, so that sizeof gives exactly the 8 bytes that are written,
// compared and skipped.
constexpr char kMagic[8] = {'V', 'E', 'C', 'D', 'R', 'A', 'W', 0x1A};
// Longest text (layer name, text, file path) a file may hold.
constexpr uint32_t kMaxText = 1u << 20;
// Entity flags.
constexpr uint8_t kFilled = 1, kVisible = 2, kBorder = 4;
// Bits outside this mask are kept in unknownFlags and written back: a flags byte of 0x0B reads as
// filled, visible and unknown 8, and is saved as 0x0B again.
constexpr uint8_t kEntityFlags = kFilled | kVisible | kBorder;
// Layer flags.
constexpr uint8_t kLocked = 1, kLayerVisible = 2;
constexpr uint8_t kLayerFlags = kLocked | kLayerVisible;
// Drawing flags.
constexpr uint32_t kLineweightDisplay = 1;

// Entry i is the remainder after shifting the byte i through the reflected CRC-32 polynomial,
// lowest bit first. For i = 128, seven shifts bring the bit down to 1 and the eighth leaves
// 0xEDB88320.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

class CByteWriter {
 public:
  void U8(uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    // Shifting, rather than copying memory, fixes the byte order whatever the machine: 0x01020304
    // becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits;
    // Copies the bit pattern, so a number comes back exactly, without the rounding a decimal form
    // could bring.
    std::memcpy(&bits, &v, sizeof(bits));
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    m_bytes += text;
  }
  void Raw(const char* data, size_t n) { m_bytes.append(data, n); }
  std::string& Bytes() { return m_bytes; }

 private:
  std::string m_bytes;
};

// Reads fields from the bytes; any read past the end or any bad value throws, which Read turns
// into a refusal of the file.
class CByteReader {
 public:
  // Keeps a reference to bytes, which must outlive the reader. The end may lie before the end of
  // the string, which is how Read keeps the checksum out of reach of the fields.
  CByteReader(const std::string& bytes, size_t end) : m_bytes(bytes), m_end(end) {}

  uint8_t U8() {
    Need(1);
    return static_cast<uint8_t>(m_bytes[m_at++]);
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    // The inner cast to uint8_t matters where char is signed: the byte 0x80 would otherwise widen
    // to 0xFFFFFF80 and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at++])) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    Need(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= static_cast<uint64_t>(static_cast<uint8_t>(m_bytes[m_at++])) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    // Coordinates have no other check, and an infinite width or radius would pass the tests for
    // negative sizes.
    if (!std::isfinite(v)) throw std::runtime_error("a number is not finite");
    return v;
  }
  std::string Text() {
    const uint32_t n = U32();
    if (n > kMaxText) throw std::runtime_error("a text is too long");
    // Must come before substr, which cuts a too long request short at the end of the string
    // instead of failing, and knows nothing of m_end.
    Need(n);
    std::string text = m_bytes.substr(m_at, n);
    m_at += n;
    return text;
  }
  // A count of items of at least minSize bytes each that the rest of the file can hold.
  uint32_t Count(size_t minSize) {
    const uint32_t n = U32();
    // Checked before anything is allocated, so a forged count cannot ask for huge memory: 5
    // vertices of 24 bytes need 120 bytes and are refused if 100 remain. The product is taken in
    // 64 bits so that it cannot wrap where size_t has 32.
    if (static_cast<uint64_t>(n) * minSize > m_end - m_at) throw std::runtime_error("truncated");
    return n;
  }
  void Need(size_t n) const {
    // Compares with what is left instead of adding n to m_at, which could overflow. The
    // subtraction cannot go below zero, because m_at moves only after a check.
    if (n > m_end - m_at) throw std::runtime_error("truncated");
  }
  size_t At() const { return m_at; }
  void Skip(size_t n) {
    Need(n);
    m_at += n;
  }

 private:
  const std::string& m_bytes;
  size_t m_end;
  size_t m_at = 0;
};

void Check(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

// Reports whole percentages only when they change.
class CPercent {
 public:
  CPercent(const CVecFormat::Progress& progress, size_t total) : m_progress(progress), m_total(total) {}
  void At(size_t done) {
    // An empty std::function throws when called, so a caller without a progress callback is served
    // here.
    if (!m_progress) return;
    const int percent = m_total == 0 ? 100 : static_cast<int>(done * 100 / m_total);
    if (percent != m_last) m_progress(percent);
    m_last = percent;
  }

 private:
  const CVecFormat::Progress& m_progress;
  size_t m_total;
  // No real percentage equals -1, so the first call reports even 0.
  int m_last = -1;
};

// Version 2 added points and the angle of texts.
constexpr uint32_t kPointsAndTextAngles = 2;

// The lowest version that holds the drawing's entities.
uint32_t NeededVersion(const std::vector<std::unique_ptr<CCadEntity>>& entities) {
  for (const auto& e : entities)
    if (!e->erased && (e->type == kCadEntPoint || (e->type == kCadEntText && e->angle != 0.0)))
      return kPointsAndTextAngles;
  return 1;
}

void WriteEntity(CByteWriter& out, const CCadEntity& e, uint32_t version) {
  out.U8(static_cast<uint8_t>(e.type));
  out.I32(e.layerId);
  out.I32(e.colour);
  out.I32(e.borderColour);
  out.I32(e.lineweight);
  // Flags this code does not know are merged back in, so saving does not lose them.
  out.U8(static_cast<uint8_t>((e.filled ? kFilled : 0) | (e.visible ? kVisible : 0) |
                              (e.border ? kBorder : 0) | e.unknownFlags));
  switch (e.type) {
    case kCadEntPolyline:
      out.U8(e.closed ? 1 : 0);
      out.U32(static_cast<uint32_t>(e.vertices.size()));
      for (const CadVertex& v : e.vertices) {
        out.F64(v.x);
        out.F64(v.y);
        out.F64(v.z);
      }
      break;
    case kCadEntRect:
      for (double v : {e.x, e.y, e.z, e.width, e.height, e.angle}) out.F64(v);
      break;
    case kCadEntCircle:
      for (double v : {e.x, e.y, e.z, e.radius}) out.F64(v);
      break;
    case kCadEntText:
      out.Text(e.text);
      for (double v : {e.x, e.y, e.height}) out.F64(v);
      out.I32(e.align);
      // Version 1 is chosen only when every text that is written has angle 0, so leaving the field
      // out loses nothing.
      if (version >= kPointsAndTextAngles) out.F64(e.angle);
      break;
    case kCadEntPoint:
      for (double v : {e.x, e.y, e.z}) out.F64(v);
      break;
    case kCadEntImagePlace:
    case kCadEntImage:
      out.I32(e.imageCode);
      out.I32(e.pixelWidth);
      out.I32(e.pixelHeight);
      for (double v : {e.x, e.y, e.angle, e.scale}) out.F64(v);
      out.Text(e.file);
      break;
    default:
      break;
  }
}

void ReadEntity(CByteReader& in, CCadDrawing& drawing, uint32_t version) {
  const int type = in.U8();
  // A type that is not known must be refused at once: entities carry no length, so there is no way
  // to skip to the next one.
  Check(type == kCadEntPolyline || type == kCadEntRect || type == kCadEntCircle || type == kCadEntText ||
            type == kCadEntImagePlace || type == kCadEntImage ||
            (type == kCadEntPoint && version >= kPointsAndTextAngles),
        "an entity of unknown type");
  const int layerId = in.I32();
  Check(drawing.LayerById(layerId) != nullptr, "an entity on a layer that does not exist");
  // The entity joins the drawing before its fields are checked. If a later check throws, Read
  // clears the drawing, so the half-filled entity does not stay.
  CCadEntity* e = drawing.AddEntity(type);
  e->layerId = layerId;
  e->colour = in.I32();
  e->borderColour = in.I32();
  e->lineweight = in.I32();
  const uint8_t flags = in.U8();
  e->filled = (flags & kFilled) != 0;
  e->visible = (flags & kVisible) != 0;
  e->border = (flags & kBorder) != 0;
  e->unknownFlags = flags & ~kEntityFlags;
  switch (type) {
    case kCadEntPolyline: {
      const uint8_t closed = in.U8();
      Check(closed <= 1, "a polyline neither open nor closed");
      e->closed = closed == 1;
      // A vertex is three doubles of 8 bytes, hence 24.
      const uint32_t n = in.Count(24);
      Check(n >= 2, "a polyline of fewer than two vertices");
      e->vertices.resize(n);
      for (CadVertex& v : e->vertices) {
        v.x = in.F64();
        v.y = in.F64();
        v.z = in.F64();
      }
      break;
    }
    case kCadEntRect:
      for (double* v : {&e->x, &e->y, &e->z, &e->width, &e->height, &e->angle}) *v = in.F64();
      // Zero width or height is accepted, unlike the scale and pixel sizes of rasters, which must
      // be above zero.
      Check(e->width >= 0.0 && e->height >= 0.0, "a rectangle of negative size");
      break;
    case kCadEntCircle:
      for (double* v : {&e->x, &e->y, &e->z, &e->radius}) *v = in.F64();
      Check(e->radius >= 0.0, "a circle of negative radius");
      break;
    case kCadEntText:
      e->text = in.Text();
      for (double* v : {&e->x, &e->y, &e->height}) *v = in.F64();
      e->align = in.I32();
      Check(e->height >= 0.0 && e->align >= kCadAlignLeftBottom && e->align <= kCadAlignRightTop,
            "a text of bad height or alignment");
      if (version >= kPointsAndTextAngles) e->angle = in.F64();
      break;
    case kCadEntPoint:
      for (double* v : {&e->x, &e->y, &e->z}) *v = in.F64();
      break;
    default:  // image place, picture
      e->imageCode = in.I32();
      e->pixelWidth = in.I32();
      e->pixelHeight = in.I32();
      for (double* v : {&e->x, &e->y, &e->angle, &e->scale}) *v = in.F64();
      e->file = in.Text();
      Check(e->pixelWidth > 0 && e->pixelHeight > 0 && e->scale > 0.0, "a raster of bad size or scale");
      break;
  }
}

}  // namespace

std::string CVecFormat::Write(const CCadDrawing& drawing, const Progress& progress) {
  // Never below the version the drawing was read in, so that saving what was read gives its bytes.
  const uint32_t version = std::max(drawing.m_vecVersion, NeededVersion(drawing.Entities()));
  CByteWriter out;
  out.Raw(kMagic, sizeof(kMagic));
  out.U32(version);
  out.U32((drawing.m_lineweightDisplay ? kLineweightDisplay : 0) | drawing.m_unknownFlags);
  out.I32(drawing.m_currentLayerId);

  std::set<int> written;
  uint32_t layers = 0;
  for (const auto& layer : drawing.Layers()) layers += layer->deleted ? 0 : 1;
  out.U32(layers);
  for (const auto& layer : drawing.Layers()) {
    if (layer->deleted) continue;
    written.insert(layer->id);
    out.I32(layer->id);
    out.Text(layer->name);
    out.I32(layer->colour);
    out.U32(layer->lineType);
    out.I32(layer->lineweight);
    out.U8(static_cast<uint8_t>((layer->locked ? kLocked : 0) | (layer->visible ? kLayerVisible : 0) |
                                layer->unknownFlags));
    out.I32(layer->level);
  }

  const auto& entities = drawing.Entities();
  // Entities on deleted layers are dropped with them, since ReadEntity refuses an entity whose
  // layer is not in the file. The count and the loop below share this test, because a count that
  // differed from the entities written would make the file unreadable.
  auto kept = [&](const CCadEntity& e) { return !e.erased && written.count(e.layerId) != 0; };
  uint32_t count = 0;
  for (const auto& e : entities) count += kept(*e) ? 1 : 0;
  out.U32(count);
  CPercent percent(progress, entities.size());
  for (size_t i = 0; i < entities.size(); ++i) {
    if (kept(*entities[i])) WriteEntity(out, *entities[i], version);
    percent.At(i + 1);
  }
  // Covers everything from the signature on, and is computed before its own four bytes are
  // appended.
  out.U32(Checksum(out.Bytes(), out.Bytes().size()));
  return std::move(out.Bytes());
}

bool CVecFormat::Read(const std::string& bytes, CCadDrawing& drawing, std::string& error,
                      const Progress& progress) {
  drawing.Clear(false);
  try {
    // The size is tested first, so that memcmp does not read past the end of a short input.
    Check(bytes.size() >= sizeof(kMagic) + 4 && std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) == 0,
          "not a drawing of the kit");
    CByteReader header(bytes, bytes.size());
    header.Skip(sizeof(kMagic));
    const uint32_t version = header.U32();
    // Tested ahead of the checksum, so a file of a later version is reported as such whatever its
    // remaining layout.
    Check(version >= 1 && version <= kVersion, "a drawing of a newer version");
    Check(bytes.size() >= 4 + header.At(), "truncated");
    // The last four bytes are the checksum. The smallest input that gets here has 16 bytes, which
    // puts end at 12, right after the version.
    const size_t end = bytes.size() - 4;
    CByteReader crc(bytes, bytes.size());
    crc.Skip(end);
    Check(crc.U32() == Checksum(bytes, end), "damaged (checksum mismatch)");

    CByteReader in(bytes, end);
    in.Skip(header.At());
    const uint32_t drawingFlags = in.U32();
    drawing.m_lineweightDisplay = (drawingFlags & kLineweightDisplay) != 0;
    drawing.m_unknownFlags = drawingFlags & ~kLineweightDisplay;
    const int currentLayer = in.I32();
    // A layer takes at least 25 bytes: six fields of 4, counting the length of an empty name, and
    // one byte of flags.
    const uint32_t layers = in.Count(25);
    for (uint32_t i = 0; i < layers; ++i) {
      const int id = in.I32();
      const std::string name = in.Text();
      const int colour = in.I32();
      const uint32_t lineType = in.U32();
      const int lineweight = in.I32();
      Check(id >= 0 && id <= kCadMaxLayerId, "a layer id out of range");
      CCadLayer* layer = drawing.AddLayer(name, colour, lineType, lineweight, id);
      Check(layer != nullptr, "a layer without a name, or twice the same name or id");
      const uint8_t flags = in.U8();
      layer->locked = (flags & kLocked) != 0;
      layer->visible = (flags & kLayerVisible) != 0;
      layer->unknownFlags = flags & ~kLayerFlags;
      layer->level = in.I32();
    }
    // The current layer's id stands before the layers in the file, so it can be checked only once
    // they are all read.
    Check(drawing.LayerById(0) != nullptr && drawing.LayerById(currentLayer) != nullptr,
          "the layer \"0\" or the current layer is missing");
    drawing.m_currentLayerId = currentLayer;
    // An entity takes at least 18 bytes: the type, four numbers of 4 bytes and the flags.
    const uint32_t entities = in.Count(18);
    CPercent percent(progress, entities);
    for (uint32_t i = 0; i < entities; ++i) {
      ReadEntity(in, drawing, version);
      percent.At(i + 1);
    }
    Check(in.At() == end, "data after the last entity");
    // Write takes this as its lowest version, so a version 2 file stays version 2 even without
    // points or turned texts.
    drawing.m_vecVersion = version;
  } catch (const std::exception& failure) {
    error = failure.what();
    drawing.Clear();
    return false;
  }
  // Set last, so that nothing done to the drawing while filling it leaves it marked as changed.
  drawing.m_dirty = false;
  return true;
}

// Standard CRC-32, starting from all ones and inverted at the end, so a length of 0 gives 0. The
// length must not exceed the size of bytes; Read passes less than the whole to leave out the
// stored checksum.
uint32_t CVecFormat::Checksum(const std::string& bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i)
    crc = kCrcTable[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
