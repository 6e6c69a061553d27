/*
 * Splits a point file into rows, shows them twice, and hands the chosen ones over as orientations.
 * LoadPointFile fills m_Rows and the parsed list, then BuildPointsList derives the points list
 * from m_Rows through m_Assignment. Column corrections change the text of the points list's cells
 * and leave m_Rows alone, so a new file, comment set, separator set or assignment rebuilds the
 * list and drops both corrections and selection. Saving and importing read those cells back for
 * the selected rows. m_Busy silences the selection handler while cells are being rewritten.
 */
#include "app/project/creation/CPointsImportDlg.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <functional>
#include <string>

#include "app/project/ProfileText.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/tools/GRV_Profile.h"
#include "ui_CPointsImportDlg.h"

namespace {

// The position here is the field number used throughout: 0 is the ID, 1 to 3 the position, 4 to 6
// the angles. The header menus and m_Assignment rely on the same order.
constexpr const char* kFieldHeaders[kPointFieldCount] = {"ID", "X", "Y", "Z", "Omega", "Phi", "Kappa"};

// Runs the popup menu of entries (an empty text is a separator) at the cursor; the index of the
// chosen entry, or -1.
int ChooseFromMenu(QWidget* parent, const std::vector<const char*>& entries) {
  // The menu owns its actions, so the collected pointers are valid only until this function
  // returns.
  QMenu menu(parent);
  std::vector<QAction*> actions;
  // Separators take a place in the vector too, so the returned index counts them: in {"A", "",
  // "B"} choosing B gives 2. Callers must number their entries the same way.
  for (const char* entry : entries) actions.push_back(*entry ? menu.addAction(entry) : menu.addSeparator());
  const QAction* chosen = menu.exec(QCursor::pos());
  for (size_t i = 0; i < actions.size(); ++i) {
    if (chosen && actions[i] == chosen) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// The output map is borrowed, not owned: it must outlive the dialog, and OnOK is where it gets
// written.
CPointsImportDlg::CPointsImportDlg(int /*mode*/, const CString& path, COrientationMap* output,
                                   QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CPointsImportDlg>()), m_FilePath(path), m_pOutput(output) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_Import, m_ui->m_Cancel);
  connect(m_ui->m_Import, &QPushButton::clicked, this, &CPointsImportDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &CPointsImportDlg::reject);
  connect(m_ui->m_Browse, &QPushButton::clicked, this, &CPointsImportDlg::OnBrowse);
  connect(m_ui->m_Comments, &QLineEdit::textChanged, this, &CPointsImportDlg::OnCommentsChanged);
  connect(m_ui->m_Separators, &QLineEdit::textChanged, this, &CPointsImportDlg::OnSeparatorsChanged);
  connect(m_ui->m_ResetAssignments, &QPushButton::clicked, this, &CPointsImportDlg::OnResetAssignments);
  connect(m_ui->m_SelectAll, &QPushButton::clicked, this, &CPointsImportDlg::OnSelectAll);
  connect(m_ui->m_UnselectAll, &QPushButton::clicked, this, &CPointsImportDlg::OnUnselectAll);
  connect(m_ui->m_SaveAs, &QPushButton::clicked, this, &CPointsImportDlg::OnSaveAs);
  connect(m_ui->m_Parsed->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &CPointsImportDlg::OnParsedHeaderClicked);
  connect(m_ui->m_Points->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &CPointsImportDlg::OnPointsHeaderClicked);
  // Rebuilding the points list can change the selection, and UpdateControls scans the rows to
  // count it. While m_Busy is set the handler does nothing, and BuildPointsList refreshes the
  // controls once at its end.
  connect(m_ui->m_Points, &QTableWidget::itemSelectionChanged, this, [this] {
    if (!m_Busy) UpdateControls();
  });
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
CPointsImportDlg::~CPointsImportDlg() = default;

BOOL CPointsImportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pOutput) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  SetWindowText("Import External Orientations data");
  // A path given by the caller fixes the file: browsing is disabled below and the rows start out
  // selected. A file picked later with OnBrowse starts without a selection.
  m_OpenedWithFile = !m_FilePath.IsEmpty();
  m_Rows.clear();
  m_ui->m_Parsed->clear();
  m_ui->m_Parsed->setRowCount(0);
  m_ui->m_Parsed->setColumnCount(0);
  {
    // The settings as stored; the file is loaded once below rather than by each edit's handler.
    const QSignalBlocker commentsBlocker(m_ui->m_Comments);
    const QSignalBlocker separatorsBlocker(m_ui->m_Separators);
    m_ui->m_Comments->setText(
        ToQString(GetProfileText(kPointFileSection, "Comments", kDefaultPointComments)));
    m_ui->m_Separators->setText(
        ToQString(GetProfileText(kPointFileSection, "Separators", kDefaultPointSeparators)));
  }
  // With their signals blocked, the edits did not run the handlers that normally set these
  // members, so they are filled by hand before the file is read.
  m_Comments = ToCString(m_ui->m_Comments->text());
  m_Separators = ToCString(m_ui->m_Separators->text()) + "\t";

  // The points list needs its columns before BuildPointsList places items in it, so this comes
  // before loading.
  SetUpLists();
  // Field n starts on parsed column n. This too must precede LoadPointFile, which builds the
  // points list from the assignment.
  for (int field = 0; field < kPointFieldCount; ++field) m_Assignment[field] = field;
  if (m_OpenedWithFile) {
    m_ui->m_Browse->setEnabled(false);
    m_ui->m_Path->setText(ToQString(m_FilePath));
    LoadPointFile();
    OnSelectAll();
  }
  UpdateControls();
  return TRUE;
}

void CPointsImportDlg::SetUpLists() {
  QTableWidget* points = m_ui->m_Points;
  points->setColumnCount(kPointFieldCount);
  for (int field = 0; field < kPointFieldCount; ++field) {
    // The table takes ownership of its header items, as it does of the cell items created further
    // down.
    auto* header = new QTableWidgetItem(kFieldHeaders[field]);
    header->setTextAlignment(Qt::AlignCenter);
    points->setHorizontalHeaderItem(field, header);
  }
  // Both lists share their width equally among their columns.
  points->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_ui->m_Parsed->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (QTableWidget* list : {points, m_ui->m_Parsed}) {
    // Rows are one text line high plus 8 pixels, so a font 16 pixels high gives rows of 24. Word
    // wrap is turned off below to match.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
    list->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // Image ids of a flight differ near their end (IMG_20230612_0001_RGB, ..._0002_RGB): a cut
    // text keeps its start and its end.
    list->setTextElideMode(Qt::ElideMiddle);
    list->setWordWrap(false);
  }
}

// Rereads the file from disk with the current comment and separator characters and refills both
// lists. Each way out goes through BuildPointsList, which also refreshes the controls, so callers
// need not do so. An empty path simply leaves the lists empty.
void CPointsImportDlg::LoadPointFile() {
  m_Rows.clear();
  m_ui->m_Parsed->setRowCount(0);
  m_ui->m_Parsed->setColumnCount(0);
  if (m_FilePath.IsEmpty()) {
    BuildPointsList();
    return;
  }
  if (!ReadPointListRows(m_FilePath, m_Comments, m_Separators, m_Rows)) {
    AfxMessageBox("Unable to open the selected file!", MB_OK | MB_ICONWARNING);
    BuildPointsList();
    return;
  }
  // Set only after the early returns, so that it is paired with the restore below; an unmatched
  // override would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QTableWidget* parsed = m_ui->m_Parsed;
  m_ui->m_Progress->setRange(0, static_cast<int>(m_Rows.size()));
  parsed->setRowCount(static_cast<int>(m_Rows.size()));
  for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row) {
    m_ui->m_Progress->setValue(row);
    const CParsedPointRow& fields = m_Rows[static_cast<size_t>(row)];
    // The list grows to the widest row met so far: rows of 3, 7 and 5 fields end with 7 columns.
    // Shorter rows have no item in their remaining cells.
    while (parsed->columnCount() < static_cast<int>(fields.size())) {
      const int column = parsed->columnCount();
      parsed->insertColumn(column);
      parsed->setHorizontalHeaderItem(column, new QTableWidgetItem("Click.."));
    }
    for (int column = 0; column < static_cast<int>(fields.size()); ++column) {
      parsed->setItem(row, column, new QTableWidgetItem(ToQString(fields[static_cast<size_t>(column)])));
    }
  }
  m_ui->m_Progress->setValue(0);
  QApplication::restoreOverrideCursor();
  BuildPointsList();
}

void CPointsImportDlg::BuildPointsList() {
  m_Busy = true;
  QTableWidget* points = m_ui->m_Points;
  // Going through zero rows discards the old items and the selection with them, so no earlier
  // correction survives in a reused cell.
  points->setRowCount(0);
  points->setRowCount(static_cast<int>(m_Rows.size()));
  for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row) {
    // For each field, m_Assignment names the parsed column it comes from: with m_Assignment[1] ==
    // 3, X is taken from the fourth column.
    const CPointRow point = AssignPointFields(m_Rows[static_cast<size_t>(row)], m_Assignment);
    for (int field = 0; field < kPointFieldCount; ++field) {
      auto* item = new QTableWidgetItem(ToQString(point[static_cast<size_t>(field)]));
      item->setTextAlignment(Qt::AlignCenter);
      points->setItem(row, field, item);
    }
  }
  m_Busy = false;
  UpdateControls();
}

// Import, Save As and the output separator need at least one selected row, while the selection
// buttons need only parsed rows. Call this after changing either list or the selection.
void CPointsImportDlg::UpdateControls() {
  const bool rows = m_ui->m_Parsed->rowCount() > 0;
  const bool selection = SelectedPointCount() > 0;
  // The comment and separator edits stay usable without rows, so that settings that hide every
  // line can be corrected.
  m_ui->m_Comments->setEnabled(true);
  m_ui->m_Separators->setEnabled(true);
  m_ui->m_ResetAssignments->setEnabled(rows);
  m_ui->m_SelectAll->setEnabled(rows);
  m_ui->m_UnselectAll->setEnabled(rows);
  m_ui->m_OutputSeparator->setEnabled(rows && selection);
  m_ui->m_SaveAs->setEnabled(rows && selection);
  m_ui->m_Import->setEnabled(rows && selection);
}

void CPointsImportDlg::OnBrowse() {
  const CString path = AskOpenFile(this, "Exterior orientations", "All Files (*)");
  if (path.IsEmpty()) return;
  m_FilePath = path;
  m_ui->m_Path->setText(ToQString(path));
  LoadPointFile();
}

// Runs at each change of the text, so the setting is stored and the file reread while the user
// types. Without a file the reload just leaves the lists empty.
void CPointsImportDlg::OnCommentsChanged(const QString& text) {
  m_Comments = ToCString(text);
  GRV_WriteUserProfileString(kPointFileSection, "Comments", m_Comments);
  LoadPointFile();
}

void CPointsImportDlg::OnSeparatorsChanged(const QString& text) {
  // The TAB is added to the member but not to the stored setting. OnInitDialog appends it again
  // when it reads the setting, so storing it would add one more at each opening.
  m_Separators = ToCString(text) + "\t";
  GRV_WriteUserProfileString(kPointFileSection, "Separators", ToCString(text));
  LoadPointFile();
}

void CPointsImportDlg::OnParsedHeaderClicked(int column) {
  m_ClickedColumn = column;
  // Entries: ID, X, Y, Z, Omega, Phi, Kappa with separators after ID and Z.
  const int chosen =
      ChooseFromMenu(this, {"-> ID", "", "-> X", "-> Y", "-> Z", "", "-> Omega", "-> Phi", "-> Kappa"});
  // Translates a menu position into a field number, with -1 at the separators: "-> Z" is entry 4
  // and gives field 3, "-> Omega" is entry 6 and gives field 4. It must change together with the
  // menu above.
  const int fields[] = {0, -1, 1, 2, 3, -1, 4, 5, 6};
  if (chosen < 0 || fields[chosen] < 0) return;
  // Only the chosen field moves. The field that used this column before keeps it, so one column
  // can feed two fields.
  m_Assignment[fields[chosen]] = m_ClickedColumn;
  BuildPointsList();
}

// The menu depends on the kind of field: numbering for the ID, sign change for X, Y and Z,
// conversions for the angles. A choice applies to the whole column, whether or not rows are
// selected.
void CPointsImportDlg::OnPointsHeaderClicked(int column) {
  m_ClickedColumn = column;
  if (column == 0) {
    if (ChooseFromMenu(this, {"Assign progressive ID"}) == 0) {
      SetPointColumn(0, [](int row, const CString&) { return ProgressiveId(row); });
    }
  } else if (column <= 3) {
    if (ChooseFromMenu(this, {"Change sign to column"}) == 0) {
      SetPointColumn(column, [](int, const CString& text) { return NegatedText(text); });
    }
  } else {
    const int chosen = ChooseFromMenu(this, {"DEG to RAD", "GRAD to RAD", "", "Add pi", "", "Reset Content"});
    // Indexed by menu position, so entries 2 and 4 merely fill the places of the separators.
    // "Reset Content" is entry 5, past the end of this array, and is therefore handled before the
    // lookup.
    const EAngleConversion conversions[] = {EAngleConversion::kDegreesToRadians,
                                            EAngleConversion::kGradsToRadians, EAngleConversion::kAddPi,
                                            EAngleConversion::kAddPi, EAngleConversion::kAddPi};
    if (chosen == 5) {
      SetPointColumn(column, [](int, const CString&) { return CString(); });
    } else if (chosen == 0 || chosen == 1 || chosen == 3) {
      const EAngleConversion conversion = conversions[chosen];
      SetPointColumn(column,
                     [conversion](int, const CString& text) { return ConvertAngleText(text, conversion); });
    }
  }
  // The header click must not leave the column selected in place of the rows.
  UpdateControls();
}

// Replaces each cell's text by what change makes of the text now shown, so effects add up:
// choosing "DEG to RAD" twice converts the already converted values again.
void CPointsImportDlg::SetPointColumn(int field,
                                      const std::function<CString(int row, const CString& text)>& change) {
  m_Busy = true;
  for (int row = 0; row < m_ui->m_Points->rowCount(); ++row) {
    QTableWidgetItem* item = m_ui->m_Points->item(row, field);
    if (item) item->setText(ToQString(change(row, ToCString(item->text()))));
  }
  m_Busy = false;
}

void CPointsImportDlg::OnResetAssignments() {
  for (int field = 0; field < 4; ++field) m_Assignment[field] = field;
  BuildPointsList();
}

void CPointsImportDlg::OnSelectAll() {
  m_ui->m_Points->selectAll();
  UpdateControls();
}

void CPointsImportDlg::OnUnselectAll() {
  m_ui->m_Points->clearSelection();
  m_ui->m_Points->setFocus();
  UpdateControls();
}

// Returns the rows in ascending table order, not in the order they were clicked. A row counts only
// when its whole width is selected; a single selected cell is not enough.
std::vector<int> CPointsImportDlg::SelectedRows() const {
  std::vector<int> rows;
  const QItemSelectionModel* selection = m_ui->m_Points->selectionModel();
  for (int row = 0; row < m_ui->m_Points->rowCount(); ++row) {
    if (selection->isRowSelected(row, QModelIndex())) rows.push_back(row);
  }
  return rows;
}

// Reads the cells rather than m_Rows, which is how column corrections reach the saved file and the
// import.
CPointRow CPointsImportDlg::PointRow(int row) const {
  CPointRow point;
  for (int field = 0; field < kPointFieldCount; ++field)
    point[static_cast<size_t>(field)] = PointText(row, field);
  return point;
}

void CPointsImportDlg::OnSaveAs() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    AfxMessageBox("Make a selection", MB_OK);
    return;
  }
  const CString path = AskSaveFile(this, "Save As", "All Files (*)");
  if (path.IsEmpty()) return;
  const QString typed = m_ui->m_OutputSeparator->text();
  // Only the first typed character is used, so "; " writes ";", and an empty edit means a comma.
  const CString separator = typed.isEmpty() ? CString(",") : ToCString(typed.left(1));
  std::string text;
  for (const int row : rows) {
    const CPointRow point = PointRow(row);
    for (int field = 0; field < kPointFieldCount; ++field) {
      if (field > 0) text += separator.GetString();
      text += point[static_cast<size_t>(field)].GetString();
    }
    text += '\n';
  }
  // A failed write keeps the file that was there; a link under the chosen name is replaced.
  if (!WriteFileAtomically(path.GetString(), text))
    AfxMessageBox("Unable to write the selected file!", MB_OK | MB_ICONWARNING);
}

// Closes the dialog only by reaching the base class call at the end; each earlier return keeps it
// open with lists and selection intact, so the user can correct the data and try again.
void CPointsImportDlg::OnOK() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    AfxMessageBox("Make a selection", MB_OK);
    return;
  }
  m_ui->m_Progress->setRange(0, static_cast<int>(rows.size()));
  std::vector<CPointRow> points;
  for (size_t i = 0; i < rows.size(); ++i) {
    m_ui->m_Progress->setValue(static_cast<int>(i));
    // points[i] comes from table row rows[i]: with rows 2 and 5 selected, points[1] is row 5. Both
    // vectors go to the import together, so they must stay parallel.
    points.push_back(PointRow(rows[i]));
  }
  // Collected in a local map, so the caller's map stays untouched if nothing could be imported.
  COrientationMap imported;
  std::vector<CExcludedPointRow> excluded;
  ImportOrientationRows(points, &rows, imported, excluded);
  m_ui->m_Progress->setValue(0);
  // Excluded rows do not stop the import: after the message, the rows that were accepted are still
  // handed over.
  if (!excluded.empty()) AfxMessageBox(FormatExcludedRows(excluded), MB_OK | MB_ICONWARNING);
  if (imported.IsEmpty()) return;  // nothing to hand over: the dialog stays
  *m_pOutput = std::move(imported);
  CDialog::OnOK();
}

int CPointsImportDlg::ParsedRowCount() const { return m_ui->m_Parsed->rowCount(); }

int CPointsImportDlg::ParsedColumnCount() const { return m_ui->m_Parsed->columnCount(); }

int CPointsImportDlg::PointCount() const { return m_ui->m_Points->rowCount(); }

// Walks the whole table at each call, since the count is not cached.
int CPointsImportDlg::SelectedPointCount() const { return static_cast<int>(SelectedRows().size()); }

// A cell without an item, or a position outside the table, gives an empty text.
CString CPointsImportDlg::PointText(int row, int field) const {
  const QTableWidgetItem* item = m_ui->m_Points->item(row, field);
  return item ? ToCString(item->text()) : CString();
}
