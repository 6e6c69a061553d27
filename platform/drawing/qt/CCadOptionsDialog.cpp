#include "platform/drawing/qt/CCadOptionsDialog.h"

#include <QIcon>
#include <QPixmap>

#include "platform/drawing/Cad.h"
#include "ui_CCadOptionsDialog.h"

namespace {

// The backgrounds offered, in the order of the list.
const QColor kBackgrounds[] = {Qt::white, QColor(235, 235, 235), Qt::black};

// A small square of the colour, so that each entry shows what it is.
QIcon Swatch(const QColor& colour) {
  QPixmap square(16, 16);
  square.fill(colour);
  return QIcon(square);
}

}  // namespace

CCadOptionsDialog::CCadOptionsDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::CCadOptionsDialog) {
  m_ui->setupUi(this);
  for (int i = 0; i < 3; ++i) {
    m_ui->background->setItemIcon(i, Swatch(kBackgrounds[i]));
    m_ui->background->setItemData(i, kBackgrounds[i]);
  }
}

CCadOptionsDialog::~CCadOptionsDialog() = default;

void CCadOptionsDialog::Load(const QColor& background, uint64_t drawing) {
  int index = m_ui->background->findData(background);
  // A background of the program's own (none of those offered) is shown as it is, so that the
  // dialog tells the truth and OK without a change keeps it.
  if (index < 0) {
    m_ui->background->addItem(Swatch(background), tr("Current"), background);
    index = m_ui->background->count() - 1;
  }
  m_ui->background->setCurrentIndex(index);
  m_ui->lineweights->setChecked(CadGetLwDisplay(drawing) != 0);
  m_ui->coordinates->setChecked(CadGetParam(kCadParamCoordinatePanel) != 0);
  m_ui->middlePan->setChecked(CadGetParam(kCadParamPanWithMiddle) != 0);
}

QColor CCadOptionsDialog::Apply(uint64_t drawing) const {
  CadPutLwDisplay(drawing, m_ui->lineweights->isChecked() ? 1 : 0);
  CadSetParam(kCadParamCoordinatePanel, m_ui->coordinates->isChecked() ? 1 : 0);
  CadSetParam(kCadParamPanWithMiddle, m_ui->middlePan->isChecked() ? 1 : 0);
  return m_ui->background->currentData().value<QColor>();
}
