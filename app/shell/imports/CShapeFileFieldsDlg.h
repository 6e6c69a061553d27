// "Select ShapeFile area name field": which attribute of a shapefile names the imported areas.
// The list holds the attributes sorted; the one chosen last time (profile "Tiles"/"SHPField") is
// selected when it is among them. OK without a selection says "Select a tile field before!" and
// stays; OK with one stores it in the profile.
#pragma once

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class QComboBox;
class QDialogButtonBox;

class CShapeFileFieldsDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CShapeFileFieldsDlg(QWidget* parent = nullptr);

  // The attribute names offered; set before DoModal.
  void SetFields(const CStringArray* fields) { m_pFields = fields; }
  CString GetFieldName() const { return m_FieldName; }

  QComboBox* FieldList() const { return m_List; }
  QDialogButtonBox* Buttons() const { return m_Buttons; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  const CStringArray* m_pFields = nullptr;
  CString m_FieldName;
  QComboBox* m_List = nullptr;
  QDialogButtonBox* m_Buttons = nullptr;
};
