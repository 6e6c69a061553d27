// The in-place editors of the property grid's value column: a line edit, a choice of options
// (typed freely too when the property allows editing), or the colour choice with "Other...".
// Internal to CMFCPropertyGridCtrl.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class CMFCPropertyGridCtrl;
class CMFCPropertyGridProperty;

class CPropertyGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CPropertyGridDelegate(CMFCPropertyGridCtrl* grid, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  // The property of an index (null for groups and the name column).
  static CMFCPropertyGridProperty* PropertyOf(const QModelIndex& index);

  // A colour's swatch, framed so that a light colour shows on the light ground of the grid.
  static QIcon Swatch(const QColor& color);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  CMFCPropertyGridCtrl* m_grid;
};
