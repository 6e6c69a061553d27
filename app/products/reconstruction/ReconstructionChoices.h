// The two choices made before a reconstruction run: the algorithm of the tile loop and the number
// of working threads.
#pragma once

class QWidget;

// 9 (rational polynomial images) when the project has no camera passport; else 5 (semi-global
// block matching) for a partial run; else 8 (the census matcher).
int ChooseReconstructionAlgorithm(bool hasCameraPassport, int partialRun);

// Asks "Number of working CPU threads" (preset to maximum) until the answer is a whole number from
// 1 to maximum; an invalid answer shows "Invalid nbumber of threads.\nIt must be set between 1 and
// %d" first. Returns the number, or -1 when the question was cancelled.
int AskThreadCount(int maximum, QWidget* parent);
