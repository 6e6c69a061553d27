// The command and resource ids of Ladrimo: the main frame, the project frame, its panes and their
// context menus (the Windows design's resource numbers, which the ribbon, the menus and the panes
// share). The one list: code names a command by its id here, never by its number. The comment
// beside an id says what the command does where that is not plain from its name; "save, rebuild"
// means the project is saved and the project tree rebuilt afterwards.
#pragma once

#include "platform/mfc/MfcTypes.h"

namespace ladrimo {

enum : UINT {
  // Main frame.
  ID_INDICATOR_COORDS = 101,
  ID_WINDOW_MANAGER = 131,
  ID_VIEW_OUTPUTWND = 149,
  ID_VIEW_APPLOOK_WIN_2000 = 210,
  ID_VIEW_APPLOOK_OFF_XP = 211,
  ID_VIEW_APPLOOK_WIN_XP = 212,
  ID_VIEW_APPLOOK_OFF_2003 = 213,
  ID_VIEW_APPLOOK_VS_2005 = 214,
  ID_VIEW_APPLOOK_OFF_2007_BLUE = 215,
  ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
  ID_VIEW_APPLOOK_OFF_2007_SILVER = 217,
  ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,
  ID_OPEN_GAMREL_PROJECT = 32779,
  ID_OUTPUT_LOG = 32795,
  ID_REFERENCE_DATASET_SOURCE = 32937,
  ID_TUTORIAL = 32925,

  // Panes of the project frame.
  ID_PROPERTIES_PANE = 150,
  ID_TEMPLATES_PANE = 32786,
  ID_PROJECT_PANE = 32831,

  // Project frame (ribbon and menus); enabled while a project frame is active unless said otherwise.
  ID_TOGGLE_RASTER_WINDOW = 32775,  // raster window shown / hidden; checked while shown
  ID_ADD_TEMPLATE = 32781,          // the templates pane's new template
  ID_TEMPLATES_WND = 32786,         // templates pane shown / hidden; checked while shown
  ID_PROPERTIES_WND = 32791,        // properties pane shown / hidden; checked while shown
  ID_BUILD_OVERVIEW = 32793,        // raster detail, overview mosaic at its step; enabled: all images loaded
  ID_BUILD_AREA = 32794,  // reconstruction of all areas, full run (the pane asks "Run full process?")
  ID_MEASURE_DISTANCE = 32814,
  ID_MEASURE_AREA = 32815,
  ID_TOGGLE_CLOUD_WINDOW = 32818,  // 3-D model window shown / hidden; checked while shown
  ID_CLOUD_VIEWER = 32824,
  ID_VORL_MANAGER = 32832,            // project pane shown / hidden; checked while shown
  ID_FILTER_GROUND_FROM_DSM = 32870,  // "Convert to DTM Grid ...": ground filter of a DSM file
  ID_DRAW_AREA = 32879,               // holes mode off, a polyline drawn; save, rebuild
  ID_DRAW_HOLE = 32888,               // holes mode on, a polyline drawn
  ID_DRAW_PROFILE = 32895,            // no action
  ID_TOGGLE_FOOTPRINTS = 32900,       // every image's footprint layer flipped; checked: the first image's
  ID_TOGGLE_RASTER_OVERVIEW = 32901,  // layer "PatchMosaic" flipped, the tree's box follows
  ID_TOGGLE_HOLES = 32902,            // layer "Holes" flipped
  ID_BUILD_DSM = 32911,  // "Close Gaps?", DSM of all areas; save, rebuild; enabled: an area has results
  ID_PROJECT_INFO = 32913,
  ID_SCREENSHOT = 32914,       // one capture, kept in the screenshot folder
  ID_START_CAPTURING = 32916,  // timed capture started; enabled: no capture running
  ID_OPEN_SCREENSHOTS_FOLDER = 32918,
  ID_STOP_CAPTURING = 32919,      // timed capture stopped; enabled: a capture running
  ID_SCREENSHOTS_DIALOG = 32920,  // the screenshot manager's window
  ID_BUILD_DTM = 32938,           // DTM of all areas; save, rebuild; enabled: an area has results
  ID_IMPORT_AREAS = 32945,        // area import (asks for the file)
  ID_IMPORT_TILES = 32946,        // tile import (asks for the file)
  ID_SETUP_TILES = 32947,         // no action

  // Project tree pane ("Vorl Manager"), by the node whose context menu holds the command.
  ID_EXTRACT_GROUND = 32871,           // DSM node, no menu: ground filter of the area's DSM, no save
  ID_SHOW_ALL_ITEMS = 32877,           // Areas: every area shown and enabled; rebuild
  ID_HIDE_ALL_ITEMS = 32878,           // Areas: every area hidden and disabled; rebuild
  ID_CHANGE_TEMPLATE = 32882,          // area: template selector; save, rebuild
  ID_VIEW_POINT_CLOUD = 32883,         // Point Cloud: starts the viewer
  ID_GENERATE_DSM = 32884,             // area: "Close Gaps?", DSM of the area; save, rebuild
  ID_REMOVE_AREA = 32885,              // area: deletes the area with its results; save, rebuild
  ID_VIEW_REPORT = 32886,              // Areas: <project folder>/report.txt, then .html
  ID_BUILD_RASTER_OVERVIEW = 32890,    // Raster Overview: raster detail, overview mosaic; save, rebuild
  ID_REMOVE_HOLE = 32903,              // hole: deletes the hole; save, rebuild
  ID_SHOW_ALL_HOLES = 32905,           // Holes: the holes only
  ID_HIDE_ALL_HOLES = 32906,           // Holes: the holes only
  ID_REMOVE_POINT_CLOUD = 32908,       // Point Cloud: deletes the Grid folder; save, rebuild
  ID_REMOVE_DSM = 32910,               // DSM: deletes the DSM; save, rebuild
  ID_VIEW_AREA_BUILD_REPORT = 32921,   // area: <area folder>/report.txt
  ID_EXPORT_XYZ = 32923,               // Point Cloud
  ID_EXPORT_XYZRGB = 32924,            // Point Cloud
  ID_BUILD_POINT_CLOUD = 32927,        // DSM: point cloud of the area; save, rebuild
  ID_TRUE_ORTHOPHOTO = 32928,          // DSM: true orthophoto of the area; save, rebuild
  ID_DSM_SAVE_AND_REBUILD = 32930,     // DSM node, no menu: save, rebuild only
  ID_GENERATE_DTM = 32936,             // area: ground filter of the area's DSM; save, rebuild
  ID_RESET_AREA = 32940,               // area: deletes the area's results; save, rebuild
  ID_BUILD_ONE_AREA = 32941,           // area: reconstruction of the area; save, rebuild
  ID_EXPORT_GTIFF = 32942,             // DSM, DTM
  ID_REMOVE_DTM = 32943,               // DTM: deletes the DTM; save, rebuild
  ID_VIEW_CLOUD_BUILD_REPORT = 32944,  // Point Cloud: <area folder>/grid/report.txt
  ID_EXPORT_ASCII_GRID = 32963,        // DSM, DTM

  // Templates pane.
  ID_REMOVE_TEMPLATES = 32782,
  ID_REMOVE_TEMPLATES_TO_DEFAULT = 32810,

  // Properties pane.
  ID_PROPERTIES_SORT = 151,
  ID_PROPERTIES_EXPAND_ALL = 154,
  ID_PROPERTIES_RESET_TO_DEFAULTS = 32861,
};

}  // namespace ladrimo
