/*
 * Turns list selections, a .prj file or an EPSG code into the coordinate system of the document. A
 * user's selection runs a handler that sends the lists through ApplyCoordinateSystem, which writes
 * projection, datum, zone and units to the document and rebuilds its transformations;
 * SetButtonsFromDocument then reads the result back from the document. The two imports check the
 * definition with GDAL, store it in both the document and the dialog, and select entry 10 or 11 to
 * go the same way. Selecting an entry in code raises no handler, so ChooseProjection is followed
 * by OnProjectionChanged wherever the selection has to take effect.
 */
#include "app/project/creation/CGeoProjectionDlg.h"

#include <ogr_spatialref.h>

#include <cstdio>
#include <string>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CoordinateSystemText.h"
#include "app/project/creation/CGoogleMapDlg.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/SmallFile.h"
#include "platform/tools/GRV_Files.h"
#include "platform/tools/GRV_Strings.h"
#include "ui_CGeoProjectionDlg.h"

namespace {

// The projections the dialog offers, in this order.
constexpr int kOfferedProjections[] = {0, 1, 4, 10, 11};

// The datum that stands for none while a choice is applied.
EPSGDatum NoDatum() {
  EPSGDatum datum;
  std::snprintf(datum.name, sizeof datum.name, "%s", "Not Defined");
  std::snprintf(datum.abbreviation, sizeof datum.abbreviation, "%s", "Not Defined");
  return datum;
}

// Either name makes FillZones offer the two zones W and E instead of the numbered ones.
bool IsMonteMario(const QString& datum) { return datum == "Monte Mario" || datum == "Monte Mario (Rome)"; }

// findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) then leaves
// nothing selected. A document with projection code 5, which is not among the offered ones, thus
// opens with no projection chosen: ChosenProjection returns -1 and OnProjectionChanged stops
// before it applies anything.
void Choose(QComboBox* list, const QString& text) { list->setCurrentIndex(list->findText(text)); }

}  // namespace

CGeoProjectionDlg::CGeoProjectionDlg(CLadrimoDoc* document, const Wml::Point3<double>& referencePoint,
                                     QWidget* parent)
    : CDialog(parent),
      m_ui(std::make_unique<Ui::CGeoProjectionDlg>()),
      m_pDoc(document),
      m_ReferencePoint(referencePoint) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_OK, m_ui->m_Cancel);
  connect(m_ui->m_OK, &QPushButton::clicked, this, &CGeoProjectionDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &CGeoProjectionDlg::reject);
  // Only the user's choices run the handlers, as list notifications do.
  connect(m_ui->m_Projection, QOverload<int>::of(&QComboBox::activated), this,
          [this] { OnProjectionChanged(); });
  connect(m_ui->m_Datum, QOverload<int>::of(&QComboBox::activated), this, [this] { OnDatumChanged(); });
  connect(m_ui->m_Zone, QOverload<int>::of(&QComboBox::activated), this, [this] { OnZoneOrUnitsChanged(); });
  connect(m_ui->m_Units, QOverload<int>::of(&QComboBox::activated), this, [this] { OnZoneOrUnitsChanged(); });
  connect(m_ui->m_ImportWkt, &QPushButton::clicked, this, &CGeoProjectionDlg::ImportPrjFile);
  connect(m_ui->m_ImportEpsg, &QPushButton::clicked, this, &CGeoProjectionDlg::ImportEpsgCode);
  connect(m_ui->m_ShowWkt, &QPushButton::clicked, this, &CGeoProjectionDlg::ShowWkt);
  connect(m_ui->m_Verify, &QPushButton::clicked, this, &CGeoProjectionDlg::VerifyOnMap);
}

CGeoProjectionDlg::~CGeoProjectionDlg() = default;

BOOL CGeoProjectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ui->m_Projection->clear();
  for (const int code : kOfferedProjections) {
    m_ui->m_Projection->addItem(ToQString(CLadrimoAppModel::ProjectionCodeToName(code)));
  }
  m_ui->m_Units->clear();
  m_ui->m_Units->addItem("Meters");
  m_ui->m_Datum->clear();
  if (m_pDoc->m_pApp) {
    for (const EPSGDatum& datum : m_pDoc->m_pApp->m_DatumList) m_ui->m_Datum->addItem(datum.name);
  }
  m_ui->m_Datum->setEnabled(false);
  m_ui->m_Zone->setEnabled(false);
  // The user's own system is fetched before OnProjectionChanged runs; otherwise AskUserSystem
  // would find none and open the import while the dialog is still being set up.
  if (m_pDoc->m_ProjectionCode == 10) m_UserWkt = m_pDoc->m_UserWkt;
  if (m_pDoc->m_ProjectionCode == 11) m_UserEpsgCode = m_pDoc->m_UserEpsgCode;
  // Read before OnProjectionChanged, because applying writes the document's unit from the list. A
  // unit other than 0 leaves the list without a selection, so the user has to pick one before a
  // choice can be applied.
  const int unit = m_pDoc->m_UnitCode;
  ChooseProjection(m_pDoc->m_ProjectionCode);
  OnProjectionChanged();
  m_ui->m_Units->setCurrentIndex(unit == 0 ? m_ui->m_Units->findText("Meters") : -1);
  SetButtonsFromDocument();
  // The marker is assigned, not computed, so an exact comparison of doubles finds it; one marked
  // coordinate is enough to hide the button.
  const bool noReference = m_ReferencePoint.X() == kNoReference || m_ReferencePoint.Y() == kNoReference ||
                           m_ReferencePoint.Z() == kNoReference;
  m_ui->m_Verify->setVisible(!noReference);
  return TRUE;
}

int CGeoProjectionDlg::ChosenProjection() const {
  if (m_ui->m_Projection->currentIndex() < 0) return -1;
  return CLadrimoAppModel::ProjectionNameToCode(ToCString(m_ui->m_Projection->currentText()));
}

void CGeoProjectionDlg::ChooseProjection(int code) {
  Choose(m_ui->m_Projection, ToQString(CLadrimoAppModel::ProjectionCodeToName(code)));
}

void CGeoProjectionDlg::SetButtonsFromDocument() {
  // Judges by what the document holds, not by the lists, so it has to run after the choice was
  // applied. Projection 0 has no WKT yet is a valid choice, which is why OK has a condition of its
  // own.
  const CString wkt = m_pDoc->BuildCoordinateSystemWkt();
  const bool system = !wkt.IsEmpty();
  m_ui->m_ShowWkt->setEnabled(system);
  m_ui->m_Verify->setEnabled(system);
  m_ui->m_OK->setEnabled(system || m_pDoc->m_ProjectionCode == 0);
  // The chosen system by name and code, also when it came as an EPSG code or a .prj file.
  m_ui->m_SystemName->setText(ToQString(system ? CoordinateSystemTitle(wkt) : CString("None")));
}

void CGeoProjectionDlg::FillZones() {
  // Depends on the datum shown, so the datum must be settled first. Clearing also drops the
  // selected zone. Without the zero, the numbered list has 120 entries, from -60 to -1 and from 1
  // to 60.
  m_ui->m_Zone->clear();
  if (IsMonteMario(m_ui->m_Datum->currentText())) {
    m_ui->m_Zone->addItem("W");
    m_ui->m_Zone->addItem("E");
    return;
  }
  for (int zone = -60; zone <= 60; ++zone) {
    if (zone != 0) m_ui->m_Zone->addItem(ToQString(CLadrimoAppModel::ZoneCodeToName(zone)));
  }
}

void CGeoProjectionDlg::OnProjectionChanged() {
  // The buttons go off first, so that the early return for a missing projection leaves them off;
  // SetButtonsFromDocument switches them on again after the choice was applied.
  m_ui->m_ShowWkt->setEnabled(false);
  m_ui->m_Verify->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
  const int code = ChosenProjection();
  if (code < 0) return;
  // The other systems keep the lists as they are.
  if (code == 1 || code == 4) OfferDatumAndZone(code);
  if (code == 0 || code == 10 || code == 11) ClearDatumAndZone();
  // A user's system the user declines to give leaves no system chosen.
  if ((code == 10 || code == 11) && !AskUserSystem(code)) {
    // Code 0 asks the user for nothing, so this nested call runs straight through and cannot come
    // back here. It applies the local system and sets the buttons, leaving nothing for the outer
    // call to do.
    ChooseProjection(0);
    OnProjectionChanged();
    return;
  }
  ApplyCoordinateSystem(FALSE);
  SetButtonsFromDocument();
}

void CGeoProjectionDlg::ClearDatumAndZone() {
  m_ui->m_Datum->setCurrentIndex(-1);
  m_ui->m_Datum->setEnabled(false);
  m_ui->m_Zone->setCurrentIndex(-1);
  m_ui->m_Zone->setEnabled(false);
}

void CGeoProjectionDlg::OfferDatumAndZone(int code) {
  // The document's datum survives only if it is the default of the projection. With Monte Mario in
  // the document and code 1 chosen, the first selection shows Monte Mario, the comparison fails
  // and World Geodetic System 1984 replaces it. The zone list is filled after that because it
  // depends on the datum, and the zone is selected last because filling clears the list.
  Choose(m_ui->m_Datum, m_pDoc->GetDatum().name);
  m_ui->m_Datum->setEnabled(true);
  const QString datum = code == 1 ? "World Geodetic System 1984" : "Monte Mario";
  if (m_ui->m_Datum->currentText() != datum) Choose(m_ui->m_Datum, datum);
  FillZones();
  Choose(m_ui->m_Zone, ToQString(CLadrimoAppModel::ZoneCodeToName(m_pDoc->m_ZoneCode)));
  m_ui->m_Zone->setEnabled(true);
}

BOOL CGeoProjectionDlg::AskUserSystem(int code) {
  if (code == 10) {
    // A successful import has already selected entry 10 and run OnProjectionChanged when it
    // returns. That inner run finds m_UserWkt filled and does not ask again; the outer one then
    // applies the same system once more. The EPSG branch below works alike.
    if (m_UserWkt.IsEmpty()) ImportPrjFile();
    return m_UserWkt.IsEmpty() ? FALSE : TRUE;
  }
  if (m_UserEpsgCode <= 0) ImportEpsgCode();
  return m_UserEpsgCode > 0 ? TRUE : FALSE;
}

void CGeoProjectionDlg::OnDatumChanged() {
  // The zones depend on the datum, so they are refilled before the choice is applied, and the zone
  // selected until now is lost.
  FillZones();
  ApplyCoordinateSystem(FALSE);
  SetButtonsFromDocument();
}

void CGeoProjectionDlg::OnZoneOrUnitsChanged() {
  m_ui->m_ShowWkt->setEnabled(false);
  m_ui->m_Verify->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
  ApplyCoordinateSystem(FALSE);
  SetButtonsFromDocument();
}

int CGeoProjectionDlg::ApplyCoordinateSystem(BOOL messages) {
  // Each refusal comes before the first write to the document, so an incomplete choice leaves the
  // earlier system in place. The handlers pass FALSE to stay silent while the user is still
  // choosing.
  const auto refuse = [messages](const char* text) {
    if (messages) AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    return 0;
  };
  const int code = ChosenProjection();
  if (code < 0) return refuse("Select a valid projection");
  EPSGDatum datum = NoDatum();
  int zone = 0;
  // Only codes 1 to 6 read the datum and zone lists, and code 5 may go without either. Code 10,
  // for example, skips the block and is stored with the datum "Not Defined" and zone 0; its
  // definition was put in the document by ImportPrjFile.
  if (code >= 1 && code <= 6) {
    if (m_ui->m_Datum->currentIndex() < 0 && code != 5) return refuse("Select Datum!");
    if (m_ui->m_Datum->currentIndex() >= 0 && m_pDoc->m_pApp) {
      datum = m_pDoc->m_pApp->FindDatumByName(ToCString(m_ui->m_Datum->currentText()));
    }
    if (m_ui->m_Zone->currentIndex() >= 0) {
      zone = CLadrimoAppModel::ZoneNameToCode(ToCString(m_ui->m_Zone->currentText()));
    } else if (code != 5) {
      return refuse("Select Fuse!");
    }
  }
  if (m_ui->m_Units->currentIndex() < 0) return refuse("Select Units!");
  // From here on the document is changed, and it stays changed even if the transformations cannot
  // be built. They are rebuilt last because they depend on the values stored here.
  m_pDoc->m_ProjectionCode = code;
  m_pDoc->SetDatum(datum);
  m_pDoc->m_ZoneCode = zone;
  m_pDoc->m_UnitCode = m_ui->m_Units->currentText() == "Meters" ? 0 : -1;
  // A local system has no transformations by design.
  if (!m_pDoc->RebuildTransformations() && code != 0) {
    if (messages) AfxMessageBox("Unable to setup the coordinate transformation", MB_OK);
    return 0;
  }
  return 1;
}

void CGeoProjectionDlg::ShowWkt() {
  // Builds the text from the lists and the dialog's own copies of the user's system, without
  // applying anything to the document. With no projection selected the message is empty.
  CString wkt;
  const int code = ChosenProjection();
  if (code >= 0) {
    EPSGDatum datum = NoDatum();
    if (m_ui->m_Datum->currentIndex() >= 0 && m_pDoc->m_pApp) {
      datum = m_pDoc->m_pApp->FindDatumByName(ToCString(m_ui->m_Datum->currentText()));
    }
    const int zone = m_ui->m_Zone->currentIndex() >= 0
                         ? CLadrimoAppModel::ZoneNameToCode(ToCString(m_ui->m_Zone->currentText()))
                         : 0;
    wkt = CLadrimoDoc::CoordinateSystemWkt(code, datum, zone, m_UserWkt, m_UserEpsgCode);
  }
  AfxMessageBox(wkt, MB_OK | MB_ICONINFORMATION);
}

void CGeoProjectionDlg::OnOK() {
  if (!ApplyCoordinateSystem(TRUE)) return;
  CDialog::OnOK();
}

void CGeoProjectionDlg::VerifyOnMap() {
  // Applying succeeds for a local system too, which has neither a WKT nor transformations, hence
  // the two further tests before the pointer is used.
  if (!ApplyCoordinateSystem(TRUE) || m_pDoc->BuildCoordinateSystemWkt().IsEmpty() ||
      !m_pDoc->m_pProjectToWgs84) {
    return;
  }
  double x = m_ReferencePoint.X(), y = m_ReferencePoint.Y();
  // Transform overwrites x and y in place, so afterwards they no longer hold project coordinates:
  // x is passed on as the longitude and y as the latitude, each with the six decimals of %lf.
  if (!m_pDoc->m_pProjectToWgs84->Transform(1, &x, &y)) return;
  CString longitude, latitude;
  longitude.Format("%lf", x);
  latitude.Format("%lf", y);
  CGoogleMapDlg map(longitude, latitude, "12", this);
  map.DoModal();
}

BOOL CGeoProjectionDlg::TakeImportedSystem(const OGRSpatialReference& system) {
  // GDAL allocates the exported text, so it is copied into wkt and then released with CPLFree,
  // which accepts null if nothing was exported.
  char* text = nullptr;
  const bool exported = system.exportToWkt(&text) == OGRERR_NONE;
  const CString wkt(text ? text : "");
  CPLFree(text);
  if (exported && m_pDoc->SetTransformationsTo(wkt)) return TRUE;
  // The local system is applied before the message appears, so the document is already in a
  // defined state while the user reads it.
  ChooseProjection(0);
  OnProjectionChanged();
  AfxMessageBox("Unable to set coordinate conversion!", MB_OK);
  return FALSE;
}

void CGeoProjectionDlg::ImportPrjFile() {
  const CString path = AskOpenFile(this, "Import from WKT", "PRJ File (*.prj);;All Files (*)");
  if (path.IsEmpty()) return;
  // The whole file is the definition; a file too large for one cannot be one, and anything but a
  // regular file (a FIFO chosen under "All Files") is not opened to wait on.
  std::string content;
  CString message;
  if (!ReadSmallFile(path.GetString(), kMaxPrjBytes, content) || content.empty()) {
    message.Format("Unable to read selected file!\n%s", path.GetString());
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    return;
  }
  const CString wkt = CoordinateSystemWktOf(content);
  OGRSpatialReference system;
  system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (wkt.IsEmpty() || system.importFromWkt(wkt.GetString()) != OGRERR_NONE) {
    message.Format("Invalid WKT string!\n%s holds no coordinate system (WKT, PROJ string or EPSG code).",
                   path.GetString());
    AfxMessageBox(message, MB_OK);
    return;
  }
  if (!TakeImportedSystem(system)) return;
  // Both copies must be set before entry 10 is selected: ApplyCoordinateSystem does not store the
  // WKT itself, and AskUserSystem would open the import again if m_UserWkt were empty.
  m_pDoc->SetUserWkt(wkt);
  m_UserWkt = wkt;
  ChooseProjection(10);
  OnProjectionChanged();
}

void CGeoProjectionDlg::ImportEpsgCode() {
  CInputValueDlg input(m_pDoc->m_UserEpsgCode, this);
  input.m_Caption = "Insert EPSG code";
  if (input.DoModal() != IDOK) return;
  int code = 0;
  // An entry that does not convert to a number falls back to the value the input dialog started
  // with.
  if (!GRV_StringToInt(input.GetValue(), &code)) GRV_StringToInt(input.GetInitialValue(), &code);
  OGRSpatialReference system;
  system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (system.importFromEPSG(code) != OGRERR_NONE) {
    AfxMessageBox("Invalid EPSG code!", MB_OK);
    return;
  }
  if (!TakeImportedSystem(system)) return;
  m_pDoc->m_UserEpsgCode = code;
  if (code > 0) m_pDoc->SelectUserEpsg();
  // Set before OnProjectionChanged, so that AskUserSystem finds a code and does not ask a second
  // time.
  m_UserEpsgCode = code;
  ChooseProjection(11);
  OnProjectionChanged();
}
