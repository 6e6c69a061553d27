// The two choices made before a reconstruction run: the algorithm of the tile loop and the number
// of working threads.
#pragma once

#include "engine/reconstruction/TileAlgorithm.h"

class QWidget;

// kRpc (rational polynomial images) when the project has no camera passport; else kSgbm
// (semi-global block matching) for a partial run; else kCensus (the census matcher).
TileAlgorithm ChooseReconstructionAlgorithm(bool hasCameraPassport, int partialRun);

// Asks "Number of working CPU threads" (preset to maximum) until the answer is a whole number from
// 1 to maximum; an invalid answer shows "Invalid nbumber of threads.\nIt must be set between 1 and
// %d" first. Returns the number, or -1 when the question was cancelled.
int AskThreadCount(int maximum, QWidget* parent);
