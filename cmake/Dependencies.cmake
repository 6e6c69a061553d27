# Every outside library the project uses, found once and used as imported targets.
# PCL, CGAL and VTK headers are heavy: link them privately and keep them out of widely included headers.

find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED)
find_package(GDAL REQUIRED)
# PROJ (beside GDAL, which uses it) for lengths on the ellipsoid: its geodesic.h.
find_package(PROJ REQUIRED CONFIG)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs calib3d features2d ximgproc)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(Boost REQUIRED)
find_package(LAPACK REQUIRED)
find_package(CGAL REQUIRED)

# LAPACKE ships no CMake package on Debian.
find_path(LAPACKE_INCLUDE_DIR lapacke.h REQUIRED)
find_library(LAPACKE_LIBRARY lapacke REQUIRED)
add_library(LAPACKE::LAPACKE INTERFACE IMPORTED)
target_include_directories(LAPACKE::LAPACKE INTERFACE ${LAPACKE_INCLUDE_DIR})
target_link_libraries(LAPACKE::LAPACKE INTERFACE ${LAPACKE_LIBRARY} LAPACK::LAPACK)

# The VTK modules the library needs; link VTK::<module> targets by name
# (find_package(PCL) overwrites VTK_LIBRARIES).
find_package(VTK REQUIRED COMPONENTS
  CommonCore CommonDataModel CommonMath CommonTransforms
  FiltersCore FiltersGeneral FiltersSources FiltersPoints
  IOXML IOLegacy
  RenderingCore RenderingOpenGL2 RenderingAnnotation RenderingFreeType
  InteractionStyle InteractionWidgets GUISupportQt)

find_package(PCL REQUIRED COMPONENTS common kdtree search filters features surface)
# PCL exposes no imported target: wrap its variables in one.
add_library(PCL::PCL INTERFACE IMPORTED)
target_include_directories(PCL::PCL INTERFACE ${PCL_INCLUDE_DIRS})
target_link_libraries(PCL::PCL INTERFACE ${PCL_LIBRARIES})
target_compile_definitions(PCL::PCL INTERFACE ${PCL_DEFINITIONS})

if(QUIVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QUIVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Qt 5 Widgets for the desktop programs' windows (platform/mfc-ui and the programs); QtTest for
# their tests; Qt SVG for the icons.
find_package(Qt5 REQUIRED COMPONENTS Widgets Svg Test OpenGL PrintSupport)
# Qt WebEngine for the map verification page of the coordinate-system dialog.
find_package(Qt5 REQUIRED COMPONENTS WebEngineWidgets)
# Xlib for the keyboard indicators (CAP, NUM, SCRL) of the status bars.
find_package(X11 REQUIRED)

# backward-cpp (header only) with libdw: stack traces with files and lines in the crash reports.
find_path(BACKWARD_INCLUDE_DIR backward.hpp REQUIRED)
find_library(LIBDW_LIBRARY dw REQUIRED)
add_library(Backward::Backward INTERFACE IMPORTED)
target_include_directories(Backward::Backward INTERFACE ${BACKWARD_INCLUDE_DIR})
target_link_libraries(Backward::Backward INTERFACE ${LIBDW_LIBRARY})
