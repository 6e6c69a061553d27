// The sample project as the application would hold it: oriented frame images with their camera
// passport, the reference surface, the area to reconstruct and the truth DSM to judge the result.
//
// Folder layout (as the synthetic scene kit writes it, see testing/synthetic/CSyntheticScene.h):
//   frame/images/<name>.tif, frame/orientations.txt, frame/synthetic-camera.bcc,
//   reference.tif, area.shp, truth_dsm.tif.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"

class CPgon;

class CSampleProject {
 public:
  CSampleProject();
  ~CSampleProject();
  CSampleProject(const CSampleProject&) = delete;
  CSampleProject& operator=(const CSampleProject&) = delete;

  // Reads the project folder; false with a message in `error` when a part is missing or unreadable.
  bool Load(const std::filesystem::path& folder, std::string& error);

  CArray<imageStruct*>& Images() { return m_Images; }
  CPgon* Area() const { return m_Area.get(); }
  const std::filesystem::path& ReferencePath() const { return m_Reference; }
  const std::filesystem::path& TruthPath() const { return m_Truth; }
  // The project's coordinate system as WKT (from the reference surface), possibly empty.
  const std::string& Wkt() const { return m_Wkt; }

 private:
  bool LoadOrientations(const std::filesystem::path& folder, std::string& error);
  bool LoadArea(const std::filesystem::path& path, std::string& error);

  std::unique_ptr<CCameraPassport> m_Passport;
  std::vector<std::unique_ptr<fenx::COrientation>> m_Orientations;
  std::vector<std::unique_ptr<imageStruct>> m_Records;
  CArray<imageStruct*> m_Images;
  std::unique_ptr<CPgon> m_Area;
  std::filesystem::path m_Reference, m_Truth;
  std::string m_Wkt;
};
