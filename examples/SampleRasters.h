// Rasters of the main job read whole into memory, and the figures of errors against a truth.
#pragma once

#include <filesystem>
#include <vector>

// One band of a raster as floats with its geotransform; values stand at their cells' centres
// (GDAL's convention); -9999 is no-data.
struct SampleRaster {
  std::vector<float> cells;
  int width = 0, height = 0;
  double geoTransform[6] = {0, 1, 0, 0, 0, -1};

  float At(int column, int row) const { return cells[static_cast<size_t>(row) * width + column]; }
  // The value of the cell that holds (x, y); NaN outside the raster or at no-data.
  double Nearest(double x, double y) const;
  // Bilinear between the cells' centres; NaN outside or where a corner is no-data.
  double Bilinear(double x, double y) const;
};

// Reads the band (1-based) whole; false when the file or the band cannot be read.
bool ReadSampleRaster(const std::filesystem::path& path, SampleRaster& raster, int band = 1);

double Median(std::vector<double> values);

// Errors against a truth (metres).
struct ErrorFigures {
  long long count = 0;
  double rmse = 0.0;
  double medianAbsolute = 0.0;
  double within1m = 0.0;  // share of errors of at most 1 m
};
ErrorFigures SummariseErrors(const std::vector<double>& errors);
