// An image list of the Windows design: images found by their index (the ribbon's "image 72").
// The programs fill it with their icons (SVG files of their resources) by index.
#pragma once

#include <QIcon>
#include <QString>
#include <map>

class CMFCToolBarImages {
 public:
  void SetImage(int index, const QIcon& icon) { m_images[index] = icon; }
  // Loads the icon from a file or Qt resource path (":/ladrimo/icons/build-area.svg").
  void SetImage(int index, const QString& path) { m_images[index] = QIcon(path); }

  // The icon of the index; a null icon when the list has none.
  QIcon GetIcon(int index) const;
  bool HasImage(int index) const { return m_images.count(index) != 0; }
  int GetCount() const { return static_cast<int>(m_images.size()); }
  void Clear() { m_images.clear(); }

 private:
  std::map<int, QIcon> m_images;
};
