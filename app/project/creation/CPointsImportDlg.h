// "Import External Orientations data": the point-list import. A delimited text file of exterior
// orientations (one image per line: name, projection centre X, Y, Z, omega, phi, kappa) is shown
// as it splits into columns ("Parsed Data"); the user assigns columns to the fields by clicking
// their headers, corrects values with the column menus of "Points to Import" (progressive IDs,
// sign changes, angle conversions to radians), selects rows and imports them into the caller's
// map from image name key to orientation (PointListImport.h).
//
// Lines starting with a comment character ("PointFile"/"Comments", default "#%@+") are skipped;
// the separators ("PointFile"/"Separators", default ", ;") are the typed characters followed by a
// TAB. Rows whose ID or numbers cannot be read are not imported: they are listed to the user.
// DoModal returns IDOK after an import (the map then holds exactly the imported rows), IDCANCEL
// otherwise (the map unchanged); with a null map it ends at once with IDCANCEL.
#pragma once

#include <memory>
#include <vector>

#include "app/project/PointListImport.h"
#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CPointsImportDlg;
}

class CPointsImportDlg : public CDialog {
  Q_OBJECT

 public:
  // mode is accepted for the callers and not used: the dialog imports exterior orientations.
  CPointsImportDlg(int mode, const CString& path, COrientationMap* output, QWidget* parent = nullptr);
  ~CPointsImportDlg() override;

  // The lists' contents, for the tests and the layout.
  int ParsedRowCount() const;
  int ParsedColumnCount() const;
  int PointCount() const;
  int SelectedPointCount() const;
  CString PointText(int row, int field) const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // "Import"

 private:
  // The field headers of the point list and the look both lists share.
  void SetUpLists();
  void LoadPointFile();
  void BuildPointsList();
  void UpdateControls();
  void OnBrowse();
  void OnCommentsChanged(const QString& text);
  void OnSeparatorsChanged(const QString& text);
  void OnParsedHeaderClicked(int column);
  void OnPointsHeaderClicked(int column);
  void OnResetAssignments();
  void OnSelectAll();
  void OnUnselectAll();
  void OnSaveAs();
  std::vector<int> SelectedRows() const;
  CPointRow PointRow(int row) const;
  void SetPointColumn(int field, const std::function<CString(int row, const CString& text)>& change);

  std::unique_ptr<Ui::CPointsImportDlg> m_ui;
  CString m_FilePath;
  CString m_Comments;
  CString m_Separators;  // as typed, then a TAB
  COrientationMap* m_pOutput;
  int m_ClickedColumn = -1;
  int m_Assignment[kPointFieldCount] = {0, 1, 2, 3, 4, 5, 6};
  bool m_Busy = false;
  bool m_OpenedWithFile = false;
  std::vector<CParsedPointRow> m_Rows;
};
