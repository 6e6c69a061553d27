#include "platform/drawing/CDxfLayerTable.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <iconv.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/drawing/CCadDrawing.h"

namespace {

// Line weights that DXF accepts (hundredths of a millimetre), besides -3 (default).
constexpr int kDxfLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// Reads the group codes and values of an ASCII DXF text, one pair at a time, without copying.
class CGroupReader {
 public:
  explicit CGroupReader(const std::string& text) : m_text(text) {}
  bool Next(int& code, std::string_view& value) {
    std::string_view codeLine;
    if (!Line(codeLine) || !Line(value)) return false;
    codeLine = Trim(codeLine);
    value = Trim(value);
    if (codeLine.empty()) return false;
    int parsed = 0;
    const auto result = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), parsed);
    if (result.ec != std::errc() || result.ptr != codeLine.data() + codeLine.size()) return false;
    code = parsed;
    return true;
  }

 private:
  bool Line(std::string_view& line) {
    if (m_at >= m_text.size()) return false;
    const size_t end = m_text.find('\n', m_at);
    const size_t stop = end == std::string::npos ? m_text.size() : end;
    line = std::string_view(m_text).substr(m_at, stop - m_at);
    m_at = stop + 1;
    return true;
  }
  static std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  }

  const std::string& m_text;
  size_t m_at = 0;
};

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

int ToInt(std::string_view text) {
  int value = 0;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void Apply(DxfLayerRecord& record, int code, std::string_view value) {
  switch (code) {
    case 2:
      record.name = std::string(value);
      break;
    case 62: {
      const int colour = ToInt(value);
      record.visible = colour >= 0;
      if ((record.colour & kCadTrueColor) == 0) record.colour = colour < 0 ? -colour : colour;
      break;
    }
    case 70:
      record.locked = (ToInt(value) & 4) != 0;
      if (ToInt(value) & 1) record.visible = false;  // frozen
      break;
    case 420: {
      const int rgb = ToInt(value);  // 0xRRGGBB
      record.colour =
          kCadTrueColor | static_cast<int>(CadRGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
      break;
    }
    default:
      break;
  }
}

bool ValidLineweight(int lineweight) {
  for (int valid : kDxfLineweights)
    if (valid == lineweight) return true;
  return false;
}

// The entities that GDAL 3.6's DXF reader reads (3-D solids, regions and bodies only in a mode the
// kit does not use), and those that belong to another or describe no content.
const std::set<std::string> kReadEntities = {
    "POINT", "MTEXT", "TEXT", "ATTDEF", "LWPOLYLINE", "POLYLINE", "LINE", "MLINE",
    "CIRCLE", "ELLIPSE", "ARC", "SPLINE", "INSERT", "DIMENSION", "HATCH", "SOLID",
    "TRACE", "3DFACE", "LEADER", "MULTILEADER", "MLEADER"};
const std::set<std::string> kNotContent = {"VERTEX", "SEQEND", "ATTRIB", "VIEWPORT"};

// The encoding of the DXF files the kit writes: GDAL's header template names code page 1252.
constexpr char kWrittenEncoding[] = "CP1252";

std::string ToUtf8(const std::string& text, const std::string& encoding) {
  if (encoding == CPL_ENC_UTF8) return text;
  char* recoded = CPLRecode(text.c_str(), encoding.c_str(), CPL_ENC_UTF8);
  const std::string utf8 = recoded;
  CPLFree(recoded);
  return utf8;
}

// The encoding of a DXF file's texts: UTF-8 from AutoCAD 2007 (AC1021) on, else the code page
// that its header names ("ANSI_1251" is CP1251), CP1252 when it names none that is known.
std::string DxfEncoding(const std::string& version, const std::string& codePage) {
  if (version.size() == 6 && version.compare(0, 2, "AC") == 0 && version >= "AC1021") return CPL_ENC_UTF8;
  if (codePage.size() > 5 && codePage.compare(0, 5, "ANSI_") == 0) {
    const std::string encoding = "CP" + codePage.substr(5);
    const iconv_t known = iconv_open(CPL_ENC_UTF8, encoding.c_str());
    if (known != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(known);
      return encoding;
    }
  }
  return kWrittenEncoding;
}

// The longest layer name, in bytes, that DXF readers take.
constexpr size_t kMaxDxfName = 255;

// The characters of code page 1252 from 0x80 to 0x9F (0 where it has none); from 0xA0 it is
// Latin-1.
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

// The next character of UTF-8 text at `at` (advanced past it); 0xFFFD for a byte that starts none.
char32_t NextCharacter(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at++);
  const int extra = first < 0x80 ? 0 : (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = extra == 0 ? first : first & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(at++) & 0x3F);
  }
  return c;
}

// The byte of code page 1252 for a character; 0 when the code page has none.
unsigned char Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// The layer's name in code page 1252 (the code page of the files the kit writes) with what a DXF
// layer name cannot hold replaced by '_', cut to at most `limit` bytes.
std::string DxfName(const std::string& name, size_t limit) {
  std::string written;
  for (size_t at = 0; at < name.size() && written.size() < limit;) {
    const unsigned char byte = Cp1252Byte(NextCharacter(name, at));
    const bool refused = byte < 0x20 || byte == 0x7F || std::string("<>/\\\":;?*|=`'").find(static_cast<char>(byte)) != std::string::npos;
    written += refused ? '_' : static_cast<char>(byte);
  }
  return written;
}

std::string LayerRecord(const CCadLayer& layer, const std::string& name, unsigned handle) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%X", handle);
  const bool trueColour = (layer.colour & kCadTrueColor) != 0;
  const int index = trueColour || layer.colour < 1 || layer.colour > 255 ? 7 : layer.colour;
  std::ostringstream out;
  out << "  0\nLAYER\n  5\n" << hex << "\n330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n";
  out << "  2\n" << name << "\n 70\n" << (layer.locked ? 4 : 0) << "\n";
  out << " 62\n" << (layer.visible ? index : -index) << "\n";
  if (trueColour) {
    const uint32_t rgb = CadGetColorRGB(layer.colour);
    out << "420\n" << (((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) << "\n";
  }
  out << "  6\nContinuous\n370\n"
      << (ValidLineweight(layer.lineweight) ? layer.lineweight : -3) << "\n390\nF\n";
  return out.str();
}

}  // namespace

DxfScan CDxfLayerTable::Scan(const std::string& text) {
  DxfScan scan;
  std::vector<DxfLayerRecord>& records = scan.layers;
  CGroupReader reader(text);
  int code = 0;
  std::string_view value;
  std::string section;
  bool inLayerTable = false, expectSectionName = false, expectTableName = false;
  DxfLayerRecord* record = nullptr;
  // Block names (upper case: DXF compares them without regard to case) defined and inserted.
  std::set<std::string> defined;
  std::vector<std::string> inserted;
  // What the next name (code 2) is: the name of a block defined, or of a block inserted.
  enum { kNoName, kDefinedName, kInsertedName } nextName = kNoName;
  // The header variable whose value comes next, and the two that name the texts' encoding.
  std::string variable, version, codePage;
  while (reader.Next(code, value)) {
    if (expectSectionName) {
      expectSectionName = false;
      if (code == 2) section = std::string(value);
      continue;
    }
    if (expectTableName) {
      expectTableName = false;
      inLayerTable = code == 2 && value == "LAYER";
      continue;
    }
    if (section == "HEADER" && code == 9) {
      variable = std::string(value);
      continue;
    }
    if (section == "HEADER" && code != 0) {
      if (variable == "$ACADVER") version = std::string(value);
      if (variable == "$DWGCODEPAGE") codePage = std::string(value);
      variable.clear();
      continue;
    }
    if (code != 0) {
      if (record) Apply(*record, code, value);
      if (nextName != kNoName && code == 2) {
        if (nextName == kDefinedName) defined.insert(UpperCase(value));
        if (nextName == kInsertedName) inserted.push_back(UpperCase(value));
        nextName = kNoName;
      }
      continue;
    }
    record = nullptr;
    nextName = kNoName;
    if (value == "SECTION") {
      expectSectionName = true;
    } else if (value == "ENDSEC") {
      if (section == "ENTITIES") break;
      section.clear();
    } else if (section == "TABLES") {
      if (value == "TABLE")
        expectTableName = true;
      else if (value == "ENDTAB")
        inLayerTable = false;
      else if (inLayerTable && value == "LAYER")
        record = &records.emplace_back();
    } else if (section == "BLOCKS" && value == "BLOCK") {
      nextName = kDefinedName;
    } else if (section == "ENTITIES" && value != "VERTEX" && value != "SEQEND" && value != "ATTRIB") {
      ++scan.entities;
      if (value == "INSERT") nextName = kInsertedName;
      const std::string kind(value);
      if (kReadEntities.count(kind) == 0 && kNotContent.count(kind) == 0) ++scan.unreadEntities[kind];
    }
  }
  for (const std::string& insert : inserted) scan.undefinedBlockReferences += defined.count(insert) ? 0 : 1;
  // A record without a name is no layer. Names as GDAL gives them, in UTF-8.
  scan.encoding = DxfEncoding(version, codePage);
  std::vector<DxfLayerRecord> named;
  for (DxfLayerRecord& r : records) {
    r.name = ToUtf8(r.name, scan.encoding);
    if (!r.name.empty()) named.push_back(std::move(r));
  }
  records = std::move(named);
  return scan;
}

DxfLayerNames CDxfLayerTable::WrittenNames(const CCadDrawing& drawing) {
  DxfLayerNames written;
  std::set<std::string> taken;
  for (const auto& layer : drawing.Layers()) {
    if (layer->deleted) continue;
    std::string name = DxfName(layer->name, kMaxDxfName);
    for (int n = 2; taken.count(UpperCase(name)) != 0; ++n) {
      const std::string suffix = "~" + std::to_string(n);
      name = DxfName(layer->name, kMaxDxfName - suffix.size()) + suffix;
    }
    taken.insert(UpperCase(name));
    written.changed += ToUtf8(name, kWrittenEncoding) != layer->name ? 1 : 0;
    written.names[layer->id] = name;
  }
  return written;
}

std::string CDxfLayerTable::HeaderWithLayers(const std::string& headerTemplate, const CCadDrawing& drawing,
                                             const DxfLayerNames& names) {
  // The layer table: "0/TABLE", "2/LAYER", its own fields, records from the first "0/LAYER",
  // then "0/ENDTAB".
  const size_t table = headerTemplate.find("TABLE\n  2\nLAYER\n");
  if (table == std::string::npos) return "";
  const size_t firstRecord = headerTemplate.find("  0\nLAYER\n", table);
  const size_t end = headerTemplate.find("  0\nENDTAB\n", table);
  if (firstRecord == std::string::npos || end == std::string::npos || firstRecord > end) return "";

  std::string records;
  unsigned handle = 0x100;  // above the template's own handles, below those of entities
  int count = 0;
  for (const auto& layer : drawing.Layers()) {
    if (layer->deleted) continue;
    // Layer "0" keeps the template's handle, which the rest of the template refers to.
    records += LayerRecord(*layer, names.names.at(layer->id), layer->id == 0 ? 0x10 : handle++);
    ++count;
  }
  std::string tableHead = headerTemplate.substr(table, firstRecord - table);
  const size_t countField = tableHead.find("AcDbSymbolTable\n 70\n");
  if (countField != std::string::npos) {
    const size_t valueStart = countField + std::string("AcDbSymbolTable\n 70\n").size();
    const size_t valueEnd = tableHead.find('\n', valueStart);
    tableHead.replace(valueStart, valueEnd - valueStart, std::to_string(count));
  }
  return headerTemplate.substr(0, table) + tableHead + records + headerTemplate.substr(end);
}
