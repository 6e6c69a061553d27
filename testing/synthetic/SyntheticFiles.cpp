// Writers of the synthetic scene's files, with fixed creation options.
#include "testing/synthetic/SyntheticFiles.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <system_error>

#include "platform/mfc/AtomicFile.h"

namespace quivane::testing {

namespace {

namespace fs = std::filesystem;

// Lets DatasetPtr close a dataset on every return path. For a dataset backed by a file, closing is
// also what flushes and completes it.
struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// Depths outside this list, such as CV_64F, give GDT_Unknown, which ToMemory turns into a null
// dataset and the image writers into false.
GDALDataType DataType(int depth) {
  switch (depth) {
    case CV_8U:
      return GDT_Byte;
    case CV_16U:
      return GDT_UInt16;
    case CV_16S:
      return GDT_Int16;
    case CV_32F:
      return GDT_Float32;
    default:
      return GDT_Unknown;
  }
}

// The file is written under a temporary name and renamed when complete, so a failed write never
// leaves a file that looks finished.
fs::path TemporaryName(const fs::path& path) {
  // The suffix is appended, not swapped in: "dsm.tif" becomes "dsm.tif.part" in the same folder,
  // so the rename stays within one file system.
  fs::path temporary = path;
  temporary += ".part";
  return temporary;
}

bool Publish(const fs::path& temporary, const fs::path& path) {
  std::error_code error;
  // The error_code overloads report through error instead of throwing, in keeping with writers
  // that return false.
  fs::rename(temporary, path, error);
  if (error) fs::remove(temporary, error);
  return !fs::exists(temporary) && fs::exists(path);
}

// Copies an image into a MEM dataset (pixel-interleaved buffer, bands in channel order).
DatasetPtr ToMemory(const cv::Mat& image) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  const GDALDataType type = DataType(image.depth());
  if (!memory || type == GDT_Unknown) return nullptr;
  DatasetPtr dataset(memory->Create("", image.cols, image.rows, image.channels(), type, nullptr));
  if (!dataset) return nullptr;
  // A view into a larger image has gaps between its rows. Cloning packs them, as the line spacing
  // below assumes; a continuous image is shared without a copy.
  const cv::Mat continuous = image.isContinuous() ? image : image.clone();
  const int bytes = GDALGetDataTypeSizeBytes(type);
  const int channels = image.channels();
  // The spacings describe interleaved pixels: for an 8-bit RGB image 400 wide, 3 bytes to the next
  // pixel, 1200 to the next line and 1 to the next band. The null band list means all bands in
  // order. The const_cast only satisfies the signature, as GF_Write reads the buffer.
  if (dataset->RasterIO(GF_Write, 0, 0, image.cols, image.rows, const_cast<uchar*>(continuous.data),
                        image.cols, image.rows, type, channels, nullptr,
                        static_cast<GSpacing>(bytes) * channels,
                        static_cast<GSpacing>(bytes) * channels * image.cols, bytes, nullptr) != CE_None) {
    return nullptr;
  }
  return dataset;
}

// Copies `source` by `driver` to the temporary name of `path` without a .aux.xml beside it
// (everything goes into the file itself) and publishes it; a failed copy leaves nothing.
bool CopyAndPublish(GDALDriver* driver, const fs::path& path, GDALDataset* source, CSLConstList options) {
  const fs::path temporary = TemporaryName(path);
  // The setting is per thread, so other threads using GDAL keep theirs. It must still hold while
  // the copy is closed, since GDAL can write the side file at that point.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  DatasetPtr copy(driver->CreateCopy(temporary.c_str(), source, TRUE, options, nullptr, nullptr));
  // Noted before the reset, which clears the pointer. The reset itself has to precede Publish, so
  // that the file is complete and closed when it is renamed.
  const bool written = copy != nullptr;
  copy.reset();
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  if (!written) {
    std::error_code error;
    fs::remove(temporary, error);
    return false;
  }
  return Publish(temporary, path);
}

}  // namespace

// Everything is attached to the in-memory dataset first, because CreateCopy carries
// georeferencing, no-data value and RPC metadata over from its source.
bool WriteTiff(const fs::path& path, const cv::Mat& image, const SyntheticGeoreference* geo,
               const double* noData, char** rpc) {
  GDALAllRegister();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  DatasetPtr source = ToMemory(image);
  if (!gtiff || !source) return false;
  if (geo) {
    source->SetGeoTransform(const_cast<double*>(geo->geoTransform));
    // Empty WKT, as EpsgWkt returns on failure, leaves the raster with a geotransform but no
    // coordinate system.
    if (!geo->wkt.empty()) source->SetProjection(geo->wkt.c_str());
  }
  if (noData) source->GetRasterBand(1)->SetNoDataValue(*noData);
  if (rpc) source->SetMetadata(rpc, "RPC");
  const bool floating = image.depth() == CV_32F;
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", "256");
  options.SetNameValue("BLOCKYSIZE", "256");
  options.SetNameValue("COMPRESS", "LZW");
  // Predictor 3 is TIFF's floating-point predictor and suits only the Float32 grids; 2 takes
  // horizontal differences of integer samples.
  options.SetNameValue("PREDICTOR", floating ? "3" : "2");
  options.SetNameValue("INTERLEAVE", "PIXEL");
  options.SetNameValue("BIGTIFF", "IF_NEEDED");
  options.SetNameValue("PROFILE", "GDALGeoTIFF");
  if (image.channels() == 3) options.SetNameValue("PHOTOMETRIC", "RGB");
  return CopyAndPublish(gtiff, path, source.get(), options.List());
}

bool WriteJpeg(const fs::path& path, const cv::Mat& rgb, int quality) {
  GDALAllRegister();
  GDALDriver* jpeg = GetGDALDriverManager()->GetDriverByName("JPEG");
  DatasetPtr source = ToMemory(rgb);
  if (!jpeg || !source || rgb.depth() != CV_8U || rgb.channels() != 3) return false;
  CPLStringList options;
  // CPLSPrintf returns a short-lived shared buffer, which is fine because the option list copies
  // the string.
  options.SetNameValue("QUALITY", CPLSPrintf("%d", quality));
  return CopyAndPublish(jpeg, path, source.get(), options.List());
}

bool WritePolygonShapefile(const fs::path& path, const std::vector<Eigen::Vector2d>& ring,
                           const std::string& name, const std::string& wkt) {
  GDALAllRegister();
  GDALDriver* shapefile = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!shapefile || ring.size() < 3) return false;
  std::error_code error;
  // Clears the parts of an earlier shapefile so that no old index, table or projection stays
  // beside the new geometry. Errors are ignored because the files are usually absent.
  fs::remove(path, error);
  for (const char* extension : {".shx", ".dbf", ".prj", ".cpg"})
    fs::remove(fs::path(path).replace_extension(extension), error);
  // Zero size, zero bands and an unknown type are how GDAL creates a vector dataset.
  DatasetPtr dataset(shapefile->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) return false;
  OGRSpatialReference srs;
  // Empty or unreadable WKT is not a failure: the layer is then created without a coordinate
  // system.
  const bool hasSrs = !wkt.empty() && srs.importFromWkt(wkt.c_str()) == OGRERR_NONE;
  CPLStringList layerOptions;
  // A fixed date in place of today's keeps the .dbf identical from run to run.
  layerOptions.SetNameValue("DBF_DATE_LAST_UPDATE", "2000-01-01");
  OGRLayer* layer =
      dataset->CreateLayer(path.stem().c_str(), hasSrs ? &srs : nullptr, wkbPolygon, layerOptions.List());
  if (!layer) return false;
  OGRFieldDefn field("NAME", OFTString);
  field.SetWidth(64);
  if (layer->CreateField(&field) != OGRERR_NONE) return false;
  OGRLinearRing linear;
  for (const Eigen::Vector2d& p : ring) linear.addPoint(p.x(), p.y());
  // Repeats the first vertex at the end when the ring is open, so four corners become five points.
  linear.closeRings();
  OGRPolygon polygon;
  // addRing and SetGeometry both store copies, so the local ring and polygon keep their own
  // lifetime.
  polygon.addRing(&linear);
  OGRFeature feature(layer->GetLayerDefn());
  feature.SetField("NAME", name.c_str());
  feature.SetGeometry(&polygon);
  return layer->CreateFeature(&feature) == OGRERR_NONE;
}

bool WriteTextFile(const fs::path& path, const std::string& content) {
  return WriteFileAtomically(path.string(), content);
}

std::string EpsgWkt(int epsg) {
  OGRSpatialReference srs;
  if (srs.importFromEPSG(epsg) != OGRERR_NONE) return {};
  // GDAL allocates this text, so it is copied into the string and released with CPLFree, on the
  // failing path too.
  char* text = nullptr;
  if (srs.exportToWkt(&text) != OGRERR_NONE) {
    CPLFree(text);
    return {};
  }
  std::string wkt = text;
  CPLFree(text);
  return wkt;
}

}  // namespace quivane::testing
