/*
 * Edits the values of a property grid in place. For a cell, createEditor picks the kind of editor
 * from the property, setEditorData loads the current value into it, and setModelData turns the
 * choice back into text and hands it to the grid's EditValue rather than writing to the model. The
 * three must agree on what the combo box items carry: colour items hold a QColor, the last colour
 * item may hold a marker string, and option items have only their text.
 */
#include "platform/mfc-ui/CPropertyGridDelegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"
#include "platform/mfc-ui/CQtMessagePump.h"

namespace {

// The items of the grid must store their property pointer, as void*, under this same role.
constexpr int kPropertyRole = Qt::UserRole + 1;
const char* const kOtherMarker = "__other__";

// The colours a colour property offers before "Other...".
const QColor kStandardColors[] = {QColor(0, 255, 0),   QColor(0, 128, 0),     QColor(0, 0, 255),
                                  QColor(0, 128, 255), QColor(255, 0, 0),     QColor(255, 128, 0),
                                  QColor(255, 255, 0), QColor(255, 0, 255),   QColor(0, 255, 255),
                                  QColor(128, 64, 0),  QColor(128, 128, 128), QColor(255, 255, 255),
                                  QColor(0, 0, 0)};

}  // namespace

QIcon CPropertyGridDelegate::Swatch(const QColor& color) {
  QPixmap picture(14, 14);
  picture.fill(color);
  QPainter painter(&picture);
  painter.setPen(QColor(96, 96, 96));
  // With a one-pixel pen drawRect covers one pixel more than the given width and height, so 13 by
  // 13 frames the 14 by 14 picture exactly.
  painter.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
  return QIcon(picture);
}

void CPropertyGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A colour's text cut in the middle ("25...55") reads as a range; cut at its end it keeps its
  // first components.
  if (dynamic_cast<const CMFCPropertyGridColorProperty*>(PropertyOf(index)))
    option->textElideMode = Qt::ElideRight;
}

CPropertyGridDelegate::CPropertyGridDelegate(CMFCPropertyGridCtrl* grid, QObject* parent)
    : QStyledItemDelegate(parent), m_grid(grid) {}

CMFCPropertyGridProperty* CPropertyGridDelegate::PropertyOf(const QModelIndex& index) {
  auto* property = static_cast<CMFCPropertyGridProperty*>(index.data(kPropertyRole).value<void*>());
  return property && !property->IsGroup() ? property : nullptr;
}

QWidget* CPropertyGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                             const QModelIndex& index) const {
  CMFCPropertyGridProperty* property = PropertyOf(index);
  // Returning null tells the view that the cell cannot be edited.
  if (!property || index.column() != 1 || !property->IsEnabled()) return nullptr;
  // Colour properties are tested first, so their own list wins over any options they may have.
  if (auto* color = dynamic_cast<CMFCPropertyGridColorProperty*>(property)) {
    auto* combo = new QComboBox(parent);
    for (const QColor& standard : kStandardColors) {
      // The colour itself goes into the item data, where setEditorData looks it up and
      // setModelData reads it.
      combo->addItem(Swatch(standard), standard.name(), standard);
    }
    if (!color->GetOtherLabel().IsEmpty())
      combo->addItem(QString::fromUtf8(color->GetOtherLabel().GetString()), kOtherMarker);
    return combo;
  }
  if (property->GetOptionCount() > 0) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(property->IsAllowEdit() != FALSE);
    for (int i = 0; i < property->GetOptionCount(); ++i)
      combo->addItem(QString::fromUtf8(property->GetOption(i).GetString()));
    return combo;
  }
  if (!property->IsAllowEdit()) return nullptr;  // read-only
  return new QLineEdit(parent);
}

void CPropertyGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  CMFCPropertyGridProperty* property = PropertyOf(index);
  if (!property) return;
  const QString value = QString::fromUtf8(property->GetValue().GetString());
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    if (auto* color = dynamic_cast<CMFCPropertyGridColorProperty*>(property)) {
      const int found = combo->findData(color->GetSwatchColor());
      // A colour that is not in the list gives -1, which leaves no item current. If the user then
      // chooses nothing, setModelData reads an invalid colour and keeps the old value.
      combo->setCurrentIndex(found);
      return;
    }
    const int found = combo->findText(value);
    if (found >= 0) {
      combo->setCurrentIndex(found);
    } else if (combo->isEditable()) {
      // An editable box can show a value that is none of its options.
      combo->setEditText(value);
    }
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(value);
}

void CPropertyGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                         const QModelIndex& index) const {
  CMFCPropertyGridProperty* property = PropertyOf(index);
  if (!property) return;
  QString text;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    if (auto* color = dynamic_cast<CMFCPropertyGridColorProperty*>(property)) {
      // For the marker item this is no valid colour; the dialog below supplies one.
      QColor chosen = combo->currentData().value<QColor>();
      if (combo->currentData().toString() == kOtherMarker) {
        // The colour dialog runs its own event loop and must get its input even when it is opened
        // during a message pump.
        const CQtMessagePump::CModalScope modal;
        chosen = QColorDialog::getColor(color->GetSwatchColor(), m_grid,
                                        QString::fromUtf8(color->GetName().GetString()));
        if (!chosen.isValid()) return;  // cancelled
      }
      if (!chosen.isValid()) return;
      // Orange, for example, becomes "255, 128, 0".
      text = QString("%1, %2, %3").arg(chosen.red()).arg(chosen.green()).arg(chosen.blue());
    } else {
      text = combo->currentText();
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    text = line->text();
  }
  // The view also commits an editor that was opened and left untouched; stopping here keeps
  // EditValue for real changes.
  if (text == QString::fromUtf8(property->GetValue().GetString())) return;  // nothing changed
  m_grid->EditValue(property, text.toUtf8().constData());
}
