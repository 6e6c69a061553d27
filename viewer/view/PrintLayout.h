// How a view of w x h pixels is laid onto a printed page.
#pragma once

struct PrintLayout {
  int factor = 1;  // printer pixels per rendered pixel, at least 1
  int printWidth = 0;
  int printHeight = 0;  // of the print on the page, in device pixels
  int memoryWidth = 0;
  int memoryHeight = 0;  // of the image rendered for it
};

// Fits the view on the page keeping its proportions and the printer's pixel shape, and renders it
// at about `printResolution` dots per inch: factor = dpiX / printResolution, at least 1 (a printer
// below the print resolution is given the print's own size), memory size = print size / factor.
// A 1000 x 600 view on a 4800 x 6600 page at 600 dpi prints 4800 x 2880 from 800 x 480.
PrintLayout ComputePrintLayout(int viewWidth, int viewHeight, int pageWidth, int pageHeight, int dpiX,
                               int dpiY, int printResolution);
