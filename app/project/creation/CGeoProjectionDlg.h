// "Coordinate System": the project's coordinate system, chosen as a projection ("None (Local
// Coordinate System)", "UTM", "Transvers Mercator"), a datum, a zone ("Fuse") and the units, or
// given as a WKT string from a .prj file or as an EPSG code. Every change is applied to the
// document at once and without messages, so the document always holds the last complete choice
// with its two transformations between WGS84 and the project system; OK applies with messages
// and closes only when the choice applies (a missing datum, zone or unit, or a system GDAL cannot
// transform, keeps the dialog open, so the caller never gets IDOK for an unusable system).
// Cancel restores nothing: the document keeps the last choice applied.
//
// "Verify" shows the reference point (project coordinates; -1234567890.0 in any coordinate: none,
// and the button is hidden) on a web map (CGoogleMapDlg).
#pragma once

#include <memory>

#include "platform/maths/Point3.h"
#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CGeoProjectionDlg;
}

class CLadrimoDoc;
class OGRSpatialReference;

class CGeoProjectionDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr double kNoReference = -1234567890.0;
  // A .prj file larger than this is not a coordinate system.
  static constexpr long long kMaxPrjBytes = 64 * 1024;

  CGeoProjectionDlg(CLadrimoDoc* document, const Wml::Point3<double>& referencePoint,
                    QWidget* parent = nullptr);
  ~CGeoProjectionDlg() override;

  // Validates the choice, stores it in the document and rebuilds the document's transformations.
  // 0 when a choice is missing ("Select a valid projection", "Select Datum!", "Select Fuse!",
  // "Select Units!"; nothing stored) or when a projected system's transformations cannot be built
  // ("Unable to setup the coordinate transformation"; the choice stored, no transformations);
  // messages only when allowed. 1 otherwise.
  int ApplyCoordinateSystem(BOOL messages);
  void VerifyOnMap();
  void ImportPrjFile();
  void ImportEpsgCode();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  int ChosenProjection() const;
  void ChooseProjection(int code);
  void OnProjectionChanged();
  // The steps of OnProjectionChanged: no datum or zone, or the lists of UTM (1) or Transverse
  // Mercator (4) set to the system's datum (WGS 84, Monte Mario) and the document's zone.
  void ClearDatumAndZone();
  void OfferDatumAndZone(int code);
  // The user's .prj system (10) or EPSG code (11), asked for when there is none yet; FALSE when
  // the user gives none.
  BOOL AskUserSystem(int code);
  void OnDatumChanged();
  void OnZoneOrUnitsChanged();
  void FillZones();
  void SetButtonsFromDocument();
  void ShowWkt();
  // Replaces the document's transformations by those of the system; on failure the local system
  // is chosen and applied and "Unable to set coordinate conversion!" shown. TRUE on success.
  BOOL TakeImportedSystem(const OGRSpatialReference& system);

  std::unique_ptr<Ui::CGeoProjectionDlg> m_ui;
  CLadrimoDoc* m_pDoc;
  Wml::Point3<double> m_ReferencePoint;
  CString m_UserWkt;
  int m_UserEpsgCode = 0;
};
