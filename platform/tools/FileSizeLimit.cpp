/*
 * Sets one process-wide signal disposition, SIGXFSZ.
 */
#include "platform/tools/FileSizeLimit.h"

#include <csignal>

// SIG_IGN survives exec, whereas a handler function would be reset.
void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
