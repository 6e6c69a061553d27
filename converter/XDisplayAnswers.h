// Whether the X server that DISPLAY names answers, so that the converter's window can go to it.
#pragma once

#include <chrono>

// True when a connection to the X server of DISPLAY is accepted within `wait`. False when DISPLAY
// is unset, when the server is gone (nothing listens, the connection is refused or closed) and
// when it does not answer in time: a frozen server never answers, and its probe is left waiting
// on a thread of its own (it touches nothing else of the program).
bool XDisplayAnswers(std::chrono::milliseconds wait);
