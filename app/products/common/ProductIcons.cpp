/*
 * Loads the product icons from the compiled-in resources, derives the hover picture from the
 * normal one and swaps the two through an event filter on the button. Icon requests register the
 * resources first, so callers need no set-up of their own.
 */
#include "app/products/common/ProductIcons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the unnamed
// one.
static void InitProductsQrc() { Q_INIT_RESOURCE(products_icons); }

namespace {

constexpr int kIconPixels = 64;

class CHoverIconFilter : public QObject {
 public:
  CHoverIconFilter(QAbstractButton* button, QIcon normal, QIcon hover)
      : QObject(button), m_normal(std::move(normal)), m_hover(std::move(hover)) {}

 protected:
  // Returns false so that the button still gets the enter and leave events for its own drawing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = static_cast<QAbstractButton*>(watched);
    if (event->type() == QEvent::Enter) button->setIcon(m_hover);
    if (event->type() == QEvent::Leave) button->setIcon(m_normal);
    return false;
  }

 private:
  QIcon m_normal, m_hover;
};

}  // namespace

void InitProductResources() {
  // The initialiser of a local static runs once, which makes repeated calls harmless.
  static const bool done = (InitProductsQrc(), true);
  (void)done;
}

QIcon ProductIcon(const char* name) {
  InitProductResources();
  return QIcon(QString(":/products/icons/%1.svg").arg(name));
}

QIcon ProductHoverIcon(const char* name) {
  QPixmap picture = ProductIcon(name).pixmap(kIconPixels, kIconPixels);
  QPainter painter(&picture);
  // Source-atop paints only where the icon already has pixels, so the transparent surroundings
  // stay transparent instead of turning into a pale square.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(picture.rect(), QColor(255, 255, 255, 70));
  // The painter must let go of the pixmap before the icon copies it.
  painter.end();
  return QIcon(picture);
}

void SetHoverIcons(QAbstractButton* button, const QIcon& normal, const QIcon& hover, int size) {
  button->setIcon(normal);
  button->setIconSize(QSize(size, size));
  button->installEventFilter(new CHoverIconFilter(button, normal, hover));
}
