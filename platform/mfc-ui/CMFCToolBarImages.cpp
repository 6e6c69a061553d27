/*
 * Looks icons up with find, so an unknown index adds no entry.
 */
#include "platform/mfc-ui/CMFCToolBarImages.h"

QIcon CMFCToolBarImages::GetIcon(int index) const {
  const auto found = m_images.find(index);
  return found == m_images.end() ? QIcon() : found->second;
}
