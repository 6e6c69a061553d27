/*
 * Decides who answers a message box and works out its icon, buttons and fallback answer from the
 * type's flags. AfxMessageBox completes the type first, so the queued answers and the presenter
 * both see the final icon. The presenter is shared by all threads and is read and replaced only
 * under the mutex.
 */
#include "platform/mfc-ui/core/AfxMessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/MessageBoxRegistry.h"

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;

}  // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  const std::lock_guard<std::mutex> lock(g_presenterMutex);
  MessageBoxPresenter previous = std::move(g_presenter);
  g_presenter = std::move(presenter);
  return previous;
}

UINT MessageBoxTypeWithIcon(UINT type) {
  // An icon that the caller chose is kept, whatever the button set.
  if (type & MB_ICONMASK) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
      return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return type | MB_ICONQUESTION;
    default:
      return type;
  }
}

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultAnswer(UINT type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  // The default-button flags sit in bits 8 and up: MB_DEFBUTTON2 is 0x100, which gives index 1, so
  // MB_YESNO answers IDNO. With MB_DEFBUTTON3 the index is 2, outside the two buttons, and IDYES
  // is returned.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxEscapeAnswer(UINT type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  for (int button : buttons) {
    if (button == IDCANCEL) return IDCANCEL;
  }
  return buttons.size() == 1 ? buttons.front() : 0;
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) {
  const CString message(text);
  type = MessageBoxTypeWithIcon(type);
  if (CMessageBoxAnswers* answers = CurrentMessageBoxAnswers()) return answers->Answer(message, type);

  // The presenter is copied under the lock and called after its release, since a box may stay open
  // long and its presenter may call back into these functions.
  MessageBoxPresenter presenter;
  {
    const std::lock_guard<std::mutex> lock(g_presenterMutex);
    presenter = g_presenter;
  }
  if (presenter) return presenter(message, type);

  std::fprintf(stderr, "%s\n", message.GetString());
  return MessageBoxDefaultAnswer(type);
}
