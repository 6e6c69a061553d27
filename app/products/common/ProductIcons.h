// The icons of the product dialogs (":/products/icons/<name>.svg") and the icon buttons that show
// a second, lighter icon while the mouse is over them, as the Windows design's icon buttons do.
#pragma once

#include <QIcon>

class QAbstractButton;

// Makes the products' icons available (the static library's resources); repeated calls do nothing.
void InitProductResources();

// The icon of that name, and its lighter twin shown under the mouse.
QIcon ProductIcon(const char* name);
QIcon ProductHoverIcon(const char* name);

// The button shows normal, and hover while the mouse is over it.
void SetHoverIcons(QAbstractButton* button, const QIcon& normal, const QIcon& hover, int size = 24);
