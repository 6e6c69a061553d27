/*
 * Lets the user type a camera's calibration values into a two-column table and saves them as a
 * passport file. OnInitDialog creates one row per Row value, and from then on SetValue and Value
 * reach the cells by that number. On OK, ReadValues copies the typed text into m_Passport, which
 * is then checked, named and saved, in that order. A failed check, a declined overwrite or a retry
 * after a failed save returns to the open dialog with the typed values still in place.
 */
#include "app/project/creation/COpenCVPassportDlg.h"

#include <QHeaderView>
#include <QTableWidgetItem>
#include <filesystem>

#include "app/project/CParseField.h"
#include "app/project/NewPassportChecks.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "ui_COpenCVPassportDlg.h"

namespace {

// Indexed by Row, so the labels must follow the order of the enum. A new row needs its label here
// at the same position.
constexpr const char* kLabels[COpenCVPassportDlg::kRowCount] = {"Camera Model",
                                                                "Camera Serial Number",
                                                                "Lens Serial Number",
                                                                "Focal Length (mm)",
                                                                "(*) Pixel Size (mm)",
                                                                "K1",
                                                                "K2",
                                                                "K3",
                                                                "P1",
                                                                "P2",
                                                                "Raster Dimension X (pix)",
                                                                "Raster Dimension Y (pix)",
                                                                "Principal Point Coordinates X (pix)",
                                                                "Principal Point Coordinates Y (pix)",
                                                                "Calibration Date (dd-mm-aaaa)"};

// First text of the camera model cell, shown in green until it is edited.
constexpr const char* kNewPassport = "<new camera passport>";

}  // namespace

COpenCVPassportDlg::COpenCVPassportDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::COpenCVPassportDlg>()) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_Select, m_ui->m_Cancel);
  connect(m_ui->m_Select, &QPushButton::clicked, this, &COpenCVPassportDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &COpenCVPassportDlg::reject);
}

// Defined here because the unique_ptr to the Ui class needs the complete type to delete it, and
// the header only declares that type.
COpenCVPassportDlg::~COpenCVPassportDlg() = default;

BOOL COpenCVPassportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText("Select your Passport");
  QTableWidget* list = m_ui->m_Values;
  list->clear();
  list->setColumnCount(2);
  list->setRowCount(kRowCount);
  // Splitting at the semicolon gives the headings of the two columns.
  list->setHorizontalHeaderLabels(QString("Camera parameters; values (double click to edit)").split(';'));
  list->horizontalHeader()->setSortIndicatorShown(false);
  list->horizontalHeader()->setStretchLastSection(true);
  list->setColumnWidth(0, list->width() / 2);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  for (int row = 0; row < kRowCount; ++row) {
    auto* label = new QTableWidgetItem(kLabels[row]);
    // Only the value column can be edited; its cells keep the default flags.
    label->setFlags(label->flags() & ~Qt::ItemIsEditable);
    auto* value = new QTableWidgetItem(row == kCameraModel ? kNewPassport : "");
    if (row == kCameraModel) value->setForeground(QColor(0x00, 0xAA, 0x00));
    const QColor background = row % 2 == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE6, 0xE6, 0xE6);
    label->setBackground(background);
    value->setBackground(background);
    // The table takes ownership of both items.
    list->setItem(row, 0, label);
    list->setItem(row, 1, value);
  }
  return TRUE;
}

// The cells exist only after OnInitDialog has run; before that, the call has no effect. A caller
// that prefills values has to do so afterwards.
void COpenCVPassportDlg::SetValue(Row row, const QString& text) {
  if (QTableWidgetItem* item = m_ui->m_Values->item(row, 1)) item->setText(text);
}

CString COpenCVPassportDlg::Value(Row row) const {
  const QTableWidgetItem* item = m_ui->m_Values->item(row, 1);
  return item ? ToCString(item->text()) : CString();
}

// Takes the text over without judging it; CheckNewPassportValues does that in OnOK. Raster sizes
// are read as whole numbers, the other numeric values as decimals.
void COpenCVPassportDlg::ReadValues() {
  const auto decimal = [this](Row row) { return CParseField(Value(row)).AsDouble(); };
  const auto integer = [this](Row row) { return CParseField(Value(row)).AsInt(); };
  m_Passport.SetCameraModel(Value(kCameraModel));
  m_Passport.SetCameraSerialNumber(Value(kCameraSerialNumber));
  m_Passport.SetLensSerialNumber(Value(kLensSerialNumber));
  m_Passport.SetCalibrationDate(Value(kCalibrationDate));
  m_Passport.SetFocalLength(decimal(kFocalLength));
  m_Passport.SetPixelSize(decimal(kPixelSize));
  m_Passport.SetDistortion(decimal(kK1), decimal(kK2), decimal(kK3), decimal(kP1), decimal(kP2));
  m_Passport.SetRasterSize(integer(kRasterWidth), integer(kRasterHeight));
  // The principal point as typed: the centre of an even-sized image lies on a half pixel.
  m_Passport.SetPrincipalPoint(decimal(kPrincipalPointX), decimal(kPrincipalPointY));
}

void COpenCVPassportDlg::OnOK() {
  ReadValues();
  // An empty text means that the values passed. The test comes before the name is built, because
  // the name is made from these values.
  const CString problem = CheckNewPassportValues(m_Passport);
  if (!problem.IsEmpty()) {
    AfxMessageBox(problem, MB_OK | MB_ICONINFORMATION);
    return;
  }
  const CString name = NewPassportName(m_Passport);
  m_Passport.SetName(name);
  const std::filesystem::path file =
      std::filesystem::path(m_PassportsFolder.ToStdString()) / (name + ".bcc").GetString();
  // With the error code, exists() returns false instead of throwing when the folder cannot be
  // examined. The save is then tried, and its failure is reported below.
  std::error_code error;
  if (std::filesystem::exists(file, error) &&
      AfxMessageBox(
          "Another passport with same name is already present into the archive. Do you want to overwrite it?",
          MB_YESNO | MB_ICONWARNING) == IDNO) {
    // The dialog stays open, so the user can change a value that is part of the name and press OK
    // again.
    return;
  }
  if (!m_Passport.Save(CString(file.string()))) {
    // "Yes" does not save again by itself: it returns to the dialog, where the user can correct
    // values and press OK once more.
    if (AfxMessageBox("Unable to save the passport. Retry?", MB_YESNO | MB_ICONWARNING) == IDYES) return;
    EndDialog(IDCANCEL);  // nothing was saved
    return;
  }
  // Set only after a successful save and before the dialog closes, so the path is ready when
  // DoModal returns IDOK.
  m_SavedFile = CString(file.string());
  CDialog::OnOK();
}
