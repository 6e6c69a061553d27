// A reconstruction template: a named set of reconstruction parameters, stored one per file
// (<template folder>/<name>.qzrt) and shared by every project of the application.
//
// Template file (CArchive encodings: little-endian int32, IEEE double, one-byte bool, archive
// string), fields read when the file's version is at least the one given:
//   int32 version (written 105)   always
//   string name                   100
//   int32 reserved (written 0)    100, ignored when read
//   int32 colour (RGB)            100
//   int32 tile size, int32 tile overlap, double optimal baseline factor, bool use fiducial
//   penalty, double angular penalty, int32 stereo multi-view, int32 matching window size,
//   int32 disparity, int32 clean-outliers sample radius, int32 clean-outliers minimum points
//                                 101
//   double tile step              102
//   int32 raster level            103
//   bool fill holes               104
//   int32 clean-outliers minimum allowed area   105
// Fields that an older file lacks keep the defaults of Reset. The command id, the further flag and
// the algorithm number are not stored.
#pragma once

#include <cstdint>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

struct Reconstruction_Parameters;

class CReconstructionTemplate : public CObject {
 public:
  static constexpr int32_t kFileVersion = 105;
  // The tile sizes (reconstruction steps) that a template takes, and the largest tile overlap: half
  // the tile size.
  static constexpr int kMinTileSize = 200;
  static constexpr int kMaxTileSize = 5000;

  CReconstructionTemplate() { Reset(); }
  CReconstructionTemplate(const CReconstructionTemplate& other) { *this = other; }
  // Copies the name, the colour and every parameter from the tile step to the fill-holes flag;
  // the command id, the further flag and the algorithm number keep their values.
  CReconstructionTemplate& operator=(const CReconstructionTemplate& other);

  // Every member but the command id to its default; the name becomes empty.
  void Reset();

  // The template file's record (see above). Loading reads into this template field by field; a
  // failed archive leaves it partly read (read into a fresh template and copy on success, as
  // ReadTemplateFile does).
  void Serialize(CArchive& archive) override;

  // The parameters from the tile step to the algorithm number, in the library's record.
  void CopyTo(Reconstruction_Parameters& parameters) const;

  CString m_Name;
  int32_t m_Color = 0;      // RGB value, 0x00BBGGRR as Windows holds colours
  int32_t m_CommandID = 0;  // names the template in the view's menu; given when loaded, not stored
  // In the order of the library's Reconstruction_Parameters:
  double m_Step = 0.0;            // tile raster cell size, ground units
  int32_t m_TileSize = 0;         // grid cells
  int32_t m_TileOverlap = 0;      // grid cells
  double m_BaselineFactor = 0.0;  // optimal baseline factor
  bool m_UseFiducialPenalty = false;
  double m_AngularPenalty = 0.0;
  int32_t m_StereoMultiView = 0;
  int32_t m_MatchingWindowSize = 0;
  int32_t m_Disparity = 0;  // -1 automatic
  int32_t m_CleanOutliersSampleRadius = 0;
  int32_t m_CleanOutliersMinPoints = 0;
  int32_t m_CleanOutliersMinArea = 0;
  int32_t m_RasterLevel = 0;
  bool m_FillHoles = false;
  bool m_FurtherFlag = false;     // not stored
  int32_t m_AlgorithmNumber = 0;  // not stored; set for each run
};

// Reads the one template of a template file into `target`. TRUE on success; FALSE (target
// unchanged) when the file cannot be opened or its record is truncated or malformed.
BOOL ReadTemplateFile(const char* path, CReconstructionTemplate& target);
// Writes the template's file, replacing an existing one only when the new file is complete.
BOOL WriteTemplateFile(const char* path, const CReconstructionTemplate& source);
