#include "platform/mfc-ui/CDialogEx.h"
