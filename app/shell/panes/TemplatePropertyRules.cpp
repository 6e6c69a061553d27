/*
 * Validates one typed property value and writes it into a template. ApplyTemplateEdit finds the
 * rule by the property's label in a fixed table; the rule parses the text, checks its range and
 * either stores the value or returns -1 with a message. Several ranges depend on other fields of
 * the same template, so the order in which a user edits them matters.
 */
#include "app/shell/panes/TemplatePropertyRules.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "app/project/CReconstructionTemplate.h"

namespace {

TemplateEditResult Accepted() { return {0, CString()}; }
TemplateEditResult Refused(const char* message = "") { return {-1, CString(message)}; }

// Any other text, such as "1" or "yes", counts as false and is not refused.
bool IsTrue(const char* text) { return CString(text).CompareNoCase("true") == 0; }

using Rule = std::function<TemplateEditResult(CReconstructionTemplate&, const char* text, int imageCount)>;

// The table is built on the first call and then shared. Its keys must match the property labels
// exactly, because a label without a rule is accepted with nothing written.
const std::map<std::string, Rule>& Rules() {
  static const std::map<std::string, Rule> rules = {
      {"Reconstruction Step",
       [](CReconstructionTemplate& t, const char* text, int) {
         const double value = std::atof(text);
         // Written as a negated comparison so that NaN, which atof returns for "nan", is refused
         // too: every comparison with NaN is false. A text that is no number gives 0 and is also
         // refused.
         if (!(value > 0.0)) return Refused("Reconstruction Step must be grater than zero");
         t.m_Step = value;
         return Accepted();
       }},
      {"Raster Level",
       [](CReconstructionTemplate& t, const char* text, int) {
         t.m_RasterLevel = std::atoi(text);
         return Accepted();
       }},
      {"Template Name", [](CReconstructionTemplate&, const char*, int) { return Refused(); }},
      {"Tile size",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         if (value < CReconstructionTemplate::kMinTileSize || value > CReconstructionTemplate::kMaxTileSize)
           return Refused("Tile size must be between 200 and 5000");
         // The overlap was checked against the former size: a smaller tile must still hold it.
         if (t.m_TileOverlap > value / 2) {
           // With an overlap of 300 a tile size of 500 is refused, as half of it is 250, while 600
           // passes. The message carries the current overlap, so that the user knows what to lower
           // first.
           CString message;
           message.Format(
               "Tile size must be at least twice the tile overlap (%d): lower the tile overlap first",
               static_cast<int>(t.m_TileOverlap));
           return TemplateEditResult{-1, message};
         }
         t.m_TileSize = value;
         return Accepted();
       }},
      {"Tile overlap",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         // The limits follow the current tile size: 1000 allows 125 to 500. For an overlap above
         // half the tile size, the tile size has to be raised first.
         if (value < t.m_TileSize / 8 || value > t.m_TileSize / 2) {
           return Refused("Tile overlap must be between 1/8 and 1/2 of tile size");
         }
         t.m_TileOverlap = value;
         return Accepted();
       }},
      {"Optimal baseline factor",
       [](CReconstructionTemplate& t, const char* text, int) {
         const double value = std::atof(text);
         // Both limits are included, and the negated form refuses NaN here and in the angular
         // penalty below.
         if (!(value >= 0.05 && value <= 0.2)) return Refused("Baseline factor must be between 0.05 and 0.2");
         t.m_BaselineFactor = value;
         return Accepted();
       }},
      {"Use fiducial penalty",
       [](CReconstructionTemplate& t, const char* text, int) {
         t.m_UseFiducialPenalty = IsTrue(text);
         return Accepted();
       }},
      {"Angular pow penalty",
       [](CReconstructionTemplate& t, const char* text, int) {
         const double value = std::atof(text);
         if (!(value >= 1.0 && value <= 3.0))
           return Refused("Angular power penalty must be between 1.0 and 3.0");
         t.m_AngularPenalty = value;
         return Accepted();
       }},
      {"Stereo multi view",
       [](CReconstructionTemplate& t, const char* text, int imageCount) {
         const int value = std::atoi(text);
         // A negative value is refused without a message, yet -1 is stored, so the caller must not
         // take a refusal to mean that the template is unchanged.
         if (value < 0) {
           t.m_StereoMultiView = -1;
           return Refused();
         }
         // With 12 images, 2 to 12 pass. With fewer than two images no value passes, and 0 is
         // refused here as well.
         if (value < 2 || value > imageCount) {
           CString message;
           message.Format("Stereo Multi view value must be between 2 and %d images", imageCount);
           return TemplateEditResult{-1, message};
         }
         t.m_StereoMultiView = value;
         return Accepted();
       }},
      {"Matching window size",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         // Parity is tested first, so 0 and texts that are no number get the message about odd
         // values. A negative odd value such as -3 leaves a remainder of -1, passes this test and
         // is stopped by the range.
         if (value % 2 == 0) return Refused("Match window size must be an odd value");
         if (value < 1 || value > 15) return Refused("Match window size must be between 1 and 15");
         t.m_MatchingWindowSize = value;
         return Accepted();
       }},
      {"Disparity",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         if (value < 0) {
           t.m_Disparity = -1;
           return Refused();
         }
         // A tile size of 1000 allows 64 to 250. Below a tile size of 256 the upper limit is under
         // 64 and no value passes.
         if (value < 64 || value > t.m_TileSize / 4)
           return Refused("Disparity value must be between 64 and tile size/4");
         t.m_Disparity = value;
         return Accepted();
       }},
      {"Clean outliers sample radius",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         if (value <= 0) return Refused("Outliers sample radius must be greater than zero");
         t.m_CleanOutliersSampleRadius = value;
         return Accepted();
       }},
      {"Clean outliers minimum allowed point count",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         // Values from -3 to -1 are stored as typed; -4 stores -1 and is refused without a
         // message.
         if (value < -3) {
           t.m_CleanOutliersMinPoints = -1;
           return Refused();
         }
         t.m_CleanOutliersMinPoints = value;
         return Accepted();
       }},
      {"Clean outliers minimum allowed area",
       [](CReconstructionTemplate& t, const char* text, int) {
         const int value = std::atoi(text);
         // Zero is accepted, while -5 stores 1024 and is refused without a message.
         if (value < 0) {
           t.m_CleanOutliersMinArea = 1024;
           return Refused();
         }
         t.m_CleanOutliersMinArea = value;
         return Accepted();
       }},
      {"Fill holes",
       [](CReconstructionTemplate& t, const char* text, int) {
         t.m_FillHoles = IsTrue(text);
         return Accepted();
       }},
  };
  return rules;
}

}  // namespace

TemplateEditResult ApplyTemplateEdit(CReconstructionTemplate& target, const char* property, const char* text,
                                     int imageCount) {
  // Null pointers are replaced before use, since neither std::string nor atoi and atof can take
  // one.
  const auto rule = Rules().find(property ? property : "");
  if (rule == Rules().end()) return Accepted();
  return rule->second(target, text ? text : "", imageCount);
}
