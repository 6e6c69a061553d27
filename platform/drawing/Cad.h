// The drawing kit: drawings of layers and entities (polylines, rectangles, circles, texts, placed
// rasters and pictures) behind opaque handles, their files (.vec, DXF, DWG), their windows and the
// events that let a program paint its own rasters and fills and follow the user's input.
//
// Handles are 64-bit values, unique in the process for its whole life; 0 means none or failure.
// Every call accepts any value: a handle that is unknown, of the wrong kind or already purged is
// ignored and the call returns 0 (or does nothing).
//
// Coordinates: model coordinates are the drawing's own (project units, y up). Window coordinates
// are pixels of a drawing window, origin at its top-left corner, y down. Angles are radians,
// counter-clockwise. Lineweights are hundredths of a millimetre; -3 is the kit's default thin line.
//
// Colours: an entity or layer colour is a colour index. 1 to 255 are the indices of the AutoCAD
// colour table as GDAL renders it (1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta, 7 black,
// drawn on the windows' light background); 256 means "the colour of the entity's layer". CadSeekColor turns
// an RGB value into an index: the table's index when the table holds that colour exactly, else a true-colour
// index (kCadTrueColor | RGB) that keeps the RGB value exactly. RGB values are in the Windows
// order: red in the low byte (CadRGB).
//
// Erasing an entity or deleting a layer only marks it: it stays reachable by its handle, and is
// restored by erasing with 0 or undeleting, until CadPurge removes it for good (its handle then
// becomes unknown). The walks (first/next) skip erased entities and deleted layers.
//
// Events: one process-wide handler per event (a later registration replaces the earlier one; null
// removes it). The kit calls them on the thread that drives it (the user-interface thread once a
// window exists). A handler answers with CadSetReturnInt; without an answer the kit takes 0.
//
// Thread safety: the kit is called from one thread at a time. A program that calls it from
// several threads serialises the calls itself. Windows are created only on the user-interface
// thread.
#pragma once

#include <cstdint>

// --- Constants ---------------------------------------------------------------------------------

// Entity types (CadEntityGetType).
enum : int {
  kCadEntPolyline = 3,
  kCadEntCircle = 4,
  kCadEntRect = 5,
  kCadEntText = 6,
  kCadEntImagePlace = 7,  // a raster painted by the program through the draw-image event
  kCadEntImage = 8,       // a picture that the kit reads and paints itself
  kCadEntPoint = 9,
};

// Layer ids run from 0 to this; a layer beyond it cannot be made (or read from a file).
constexpr int kCadMaxLayerId = 2147483646;

// Colour indices.
enum : int {
  kCadColorByLayer = 256,
  kCadTrueColor = 0x01000000,  // OR-ed with an RGB value (red in the low byte)
  kCadLineweightDefault = -3,
};

// Text alignments (CadTextPutAlign): the point of the text's box placed at the text's position.
enum : int {
  kCadAlignLeftBottom = 0,
  kCadAlignCenterBottom = 1,
  kCadAlignRightBottom = 2,
  kCadAlignLeftMiddle = 3,
  kCadAlignCenter = 4,
  kCadAlignRightMiddle = 5,
  kCadAlignLeftTop = 6,
  kCadAlignCenterTop = 7,
  kCadAlignRightTop = 8,
};

// Commands (CadExecute) and context-menu ids.
enum : int {
  kCadCmdZoomExtents = 102,
  kCadCmdZoomPrevious = 105,
  kCadCmdZoomWindow = 106,
  kCadCmdPolyline = 209,
  kCadCmdEnter = 262,    // ends the running command and keeps what was entered
  kCadCmdCancel = 264,   // ends the running command and drops what was entered
  kCadCmdUndo = 265,     // takes back the last point entered
  kCadCmdOptions = 951,  // the window's options dialog
  kCadCmdMeasureDistance = 952,
  kCadCmdMeasureArea = 953,
};

// Context menus of the windows: shown on a right click, the command menu while a command runs,
// the view menu otherwise. Items carry a text and a command; the text "-" is a separator.
enum : int {
  kCadMenuView = 3,
  kCadMenuCommand = 4,
};

// Kit parameters (CadSetParam); unknown ids are stored and ignored.
enum : int {
  kCadParamCoordinatePanel = 1,  // 1: the window shows the cursor's model coordinates (default 1)
  kCadParamPickBox = 2,          // pixels within which a double click hits the last point entered (default 5)
  kCadParamPanWithMiddle = 3,    // 1: the middle button pans the view (default 1)
};

// Mouse buttons and the button flags of the mouse events.
enum : int {
  kCadButtonLeft = 1,
  kCadButtonRight = 2,
  kCadButtonMiddle = 4,
};

// Load/save event: modes and stages.
enum : int {
  kCadLoading = 0,
  kCadSaving = 1,
  kCadStageStart = 0,
  kCadStageProgress = 1,
  kCadStageEnd = 2,
};

// Purge flags (CadPurge): the kit's value 3 removes both.
enum : int {
  kCadPurgeEntities = 1,  // erased entities
  kCadPurgeLayers = 2,    // deleted layers (their entities are erased with them)
};

// A point in window pixels, as the polygon-fill event passes them.
struct CadPoint {
  int x;
  int y;
};

inline constexpr uint32_t CadRGB(int red, int green, int blue) {
  return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
         (static_cast<uint32_t>(blue & 0xFF) << 16);
}

// --- Set-up ------------------------------------------------------------------------------------

// Registers a picture reader for a file extension ("jpg", without the dot; any case): the call
// of the Windows kit's start-up. This kit reads every picture with GDAL, so there is nothing to
// register: the known entries "ImgReadJPEG", "ImgReadTIFF", "ImgReadGIF" (and "ImgReadPNG",
// "ImgReadBMP") are accepted and nothing is kept. 1 when the entry is known.
int CadPluginImageRead(const char* extension, const char* module, const char* entry, int flag);
int CadSetParam(int id, int value);  // returns the previous value
int CadGetParam(int id);
void CadMenuClear(int menu);
// Appends an item; 0 when the menu id is not 3 or 4.
int CadMenuAdd(int menu, const char* text, int command);
// The items of a menu, for the windows that show it: count, then text and command by index.
int CadMenuGetCount(int menu);
const char* CadMenuGetText(int menu, int index);
int CadMenuGetCommand(int menu, int index);

// --- Drawings ----------------------------------------------------------------------------------

// A new, empty drawing with one layer "0" (id 0), on which new entities start.
uint64_t CadCreate();
// Frees the drawing, its layers and entities; its windows go with it.
void CadDelete(uint64_t drawing);
// Reads a .vec, .dxf or .dwg file (by its extension, any case) into the drawing, replacing what
// it held. flags: 0. Nonzero on success; on failure the drawing is left empty (layer "0" only).
// DXF and DWG drawings: the model's entities, with the blocks they insert in place; what the kit
// cannot hold is left out and listed (CadGetLastLeftOut). DWG files are read in release R2000 only.
int CadFileOpen(uint64_t drawing, int flags, const char* path);
// Writes the drawing in the format of the path's extension (.vec or .dxf; .dwg cannot be written
// and fails). The file is written under a temporary name in the same folder and renamed over the
// path only when complete: on failure nothing is left at the path (an older file stays). The
// folder must exist.
int CadFileSaveAs(uint64_t drawing, int flags, const char* path);
// The text of the last failure of CadFileOpen or CadFileSaveAs on this thread ("" after success).
const char* CadGetLastError();
// What the last CadFileOpen or CadFileSaveAs on this thread found in the drawing but could not
// keep in the file's form (a DXF or DWG drawing read, a DXF drawing written): one line per kind,
// "<count> <kind>", e.g. "35 empty texts", in the order first met; "" when nothing was left out.
// A DWG drawing read adds a last line without a count: what GDAL's DWG reader does not read.
const char* CadGetLastLeftOut();
void CadPutDirty(uint64_t drawing, int dirty);
int CadGetDirty(uint64_t drawing);
// Extent of the drawing's visible entities in model units; 0 when it has none.
int CadGetExtents(uint64_t drawing, double* left, double* bottom, double* right, double* top);
// Shows the lineweights of entities (1) or draws every line thin (0, the default).
void CadPutLwDisplay(uint64_t drawing, int on);
int CadGetLwDisplay(uint64_t drawing);

// --- Windows -----------------------------------------------------------------------------------

// A window on the drawing, at (x, y) with the given size in pixels. With the Qt canvas installed
// (CadCanvasInstall, platform/drawing/qt) it is a widget, child of parent (a QWidget* as an
// integer, or 0); without it, a window without a screen that keeps the view transform only.
// style: 0. The drawing's current window becomes this one.
uint64_t CadWndCreate(uint64_t drawing, uint64_t parent, int style, int x, int y, int width, int height);
void CadWndDestroy(uint64_t window);
int CadWndResize(uint64_t window, int x, int y, int width, int height);
int CadWndGetSize(uint64_t window, int* width, int* height);
// The drawing's current window (the last created, or the last one that got the focus); 0 when none.
uint64_t CadGetWindow(uint64_t drawing);
// The drawing of a window.
uint64_t CadWndGetDrawing(uint64_t window);
void CadWinSetFocus(uint64_t window);
// Runs a command (see the kCadCmd values) in a window of the drawing (0: its current window).
// Interactive commands (209, 106, 952, 953) start here and end through the user's input.
// 1 when the command is known.
int CadExecute(uint64_t drawing, uint64_t window, int command);
// The interactive command running in the window, 0 when none.
int CadGetCommand(uint64_t window);
// Regenerates the drawing's pictures (after changes of geometry or properties) and repaints every
// window of the drawing; CadUpdate only repaints.
void CadRegen(uint64_t drawing);
void CadUpdate(uint64_t drawing);
// The model rectangle that the drawing's current window shows; 0 when the drawing has no window.
int CadGetWinRect(uint64_t drawing, double* left, double* bottom, double* right, double* top);
// Window pixel <-> model conversions of the drawing's current window (0 without a window).
int CadCoordWinToModel(uint64_t drawing, double winX, double winY, double* x, double* y);
int CadCoordModelToWin(uint64_t drawing, double x, double y, double* winX, double* winY);
double CadDistWinToModel(uint64_t drawing, double pixels);
double CadDistModelToWin(uint64_t drawing, double distance);
// Shows the model rectangle in the drawing's current window (keeps the aspect: the rectangle
// fits inside); 1 on success.
int CadZoomRect(uint64_t drawing, double left, double bottom, double right, double top);

// --- Events ------------------------------------------------------------------------------------

// dc is the painter of the window being painted (a QPainter* in the Qt canvas).
// Draw image: one placed raster (kCadEntImagePlace) in the update rectangle (l, t, r, b) of the
// window; the raster's window rectangle is left, bottom (its lower edge), width, height. Answer 1
// when painted; otherwise the kit draws the raster's frame.
using CadEventDrawImage = void (*)(uint64_t drawing, void* dc, int l, int t, int r, int b, int imageCode,
                                   int left, int bottom, int width, int height);
// Polygon fill of a filled closed polyline, rectangle or circle: count polygons of counts[i]
// points each, in window pixels; colour is the entity's RGB value. The painter's pen is the
// entity's line. Answer 1 when the handler filled (and outlined) it; otherwise the kit does.
using CadEventPolyFill = void (*)(uint64_t drawing, uint64_t entity, void* userPtr, void* dc,
                                  const CadPoint* points, const int* counts, int polygons, uint32_t colour);
// Mouse: buttons is the set of kCadButton flags held; button the one pressed or released.
using CadEventMouseMove = void (*)(uint64_t drawing, uint64_t window, int buttons, int winX, int winY,
                                   double x, double y);
using CadEventMouseButton = void (*)(uint64_t drawing, uint64_t window, int button, int buttons, int winX,
                                     int winY, double x, double y);
// A polyline drawn with command 209 was entered; it is on the drawing's layer "0" unless the
// handler moves it.
using CadEventEntityCreated = void (*)(uint64_t drawing, uint64_t entity);
// The window shows another part of the model (zoom, pan, resize).
using CadEventViewChanged = void (*)(uint64_t drawing, uint64_t window);
// An area measurement (command 953) ended: area in square model units, perimeter in model units.
using CadEventArea = void (*)(uint64_t drawing, double area, double perimeter);
// Reading (mode 0) or writing (mode 1) a file: stage 0 once at the start, stage 1 with the
// percentage done, stage 2 once at the end (also after a failure).
using CadEventLoadSave = void (*)(uint64_t drawing, int mode, int stage, int percent);

void CadOnEventDrawImage(CadEventDrawImage handler);
// flags: 0.
void CadOnEventPolyFill(CadEventPolyFill handler, int flags);
void CadOnEventMouseMove(CadEventMouseMove handler);
void CadOnEventMouseDown(CadEventMouseButton handler);
void CadOnEventMouseUp(CadEventMouseButton handler);
void CadOnEventEntityCreated(CadEventEntityCreated handler);
void CadOnEventViewChanged(CadEventViewChanged handler);
void CadOnEventArea(CadEventArea handler);
void CadOnEventLoadSave(CadEventLoadSave handler);
// The answer of the handler being called (ignored outside a handler).
void CadSetReturnInt(int value);

// --- Layers ------------------------------------------------------------------------------------

// A new layer at the end of the drawing's layer order. lineType: the line pattern (the value
// 0xEE6BA7FD, and any other, draws continuous lines); lineweight -3 is the default.
// 0 when the name is empty or the drawing already has a layer of that name (deleted ones count).
uint64_t CadAddLayer(uint64_t drawing, const char* name, int colour, uint32_t lineType, int lineweight);
// The layer of that name, deleted or not (names compare without regard to case); 0 when none.
uint64_t CadGetLayerByName(uint64_t drawing, const char* name);
uint64_t CadGetLayerByID(uint64_t drawing, int id);
// The layer's id within its drawing (what entities refer to); -1 for an unknown handle.
int CadLayerGetID(uint64_t layer);
int CadLayerGetName(uint64_t layer, char* buffer, int size);  // length copied, truncated to size - 1
int CadLayerPutColor(uint64_t layer, int colour);
int CadLayerGetColor(uint64_t layer);
int CadLayerPutLock(uint64_t layer, int locked);
int CadLayerGetLock(uint64_t layer);
int CadLayerPutVisible(uint64_t layer, int visible);
int CadLayerGetVisible(uint64_t layer);
int CadLayerPutDeleted(uint64_t layer, int deleted);
int CadLayerGetDeleted(uint64_t layer);
int CadLayerPutLevel(uint64_t layer, int level);
int CadLayerGetLevel(uint64_t layer);
// Orders the layers by falling level (the highest level first, drawn first, so the lowest level
// is painted on top); layers of equal level keep their order.
void CadSortLayers(uint64_t drawing);
// The layers that are not deleted, in the drawing's order.
int CadGetLayerCount(uint64_t drawing);
uint64_t CadGetFirstLayer(uint64_t drawing);
uint64_t CadGetNextLayer(uint64_t drawing, uint64_t layer);

// --- Entities ----------------------------------------------------------------------------------

// The vertex buffer of CadAddPolyline (one per process).
void CadClearVertices();
void CadAddVertex(double x, double y, double z);
// A polyline of the buffered vertices (at least 2); closed when closed is 1. type: 0 (straight
// segments). The buffer is kept.
uint64_t CadAddPolyline(uint64_t drawing, int type, int closed);
uint64_t CadAddRect(uint64_t drawing, double centreX, double centreY, double z, double width, double height,
                    double angle);
uint64_t CadAddCircle(uint64_t drawing, double centreX, double centreY, double z, double radius);
// A point at (x, y, z), drawn as a small cross.
uint64_t CadAddPoint(uint64_t drawing, double x, double y, double z);
// A text at (x, y); height in model units, 0 for the kit's screen height (12 pixels).
uint64_t CadAddText(uint64_t drawing, const char* text, double x, double y, double height);
int CadTextPutAlign(uint64_t text, int align);
int CadTextGetAlign(uint64_t text);
// The angle of the text's baseline (radians, counter-clockwise), about its position; 0 when new.
int CadTextPutAngle(uint64_t text, double angle);
double CadTextGetAngle(uint64_t text);
int CadTextGetString(uint64_t text, char* buffer, int size);
// A raster of width x height pixels whose lower-left corner is at (x, y), scale pixels per model
// unit (1 / cell size), painted by the program through the draw-image event under imageCode.
// angle: 0. 0 when a size or the scale is not positive.
uint64_t CadAddImagePlace(uint64_t drawing, int imageCode, int width, int height, double x, double y,
                          double angle, double scale);
int CadImagePutFile(uint64_t image, const char* path);
int CadImageGetFile(uint64_t image, char* buffer, int size);
int CadImageGetCode(uint64_t image);
// A picture read from a file (any raster GDAL reads), lower-left corner at (x, y), scale pixels
// per model unit; the kit paints it. angle: 0. 0 when the file cannot be read.
uint64_t CadAddImage(uint64_t drawing, const char* path, double x, double y, double angle, double scale);

// The walk over a drawing's entities (not erased) in drawing order, or over one layer's.
uint64_t CadGetFirstEntity(uint64_t drawing);
uint64_t CadGetNextEntity(uint64_t drawing, uint64_t entity);
uint64_t CadLayerGetFirstEntity(uint64_t drawing, uint64_t layer);
uint64_t CadLayerGetNextEntity(uint64_t drawing, uint64_t layer, uint64_t entity);
int CadGetEntityCount(uint64_t drawing);

// Entity properties. Put functions return 1 on success.
int CadEntityGetType(uint64_t entity);  // 0 for an unknown handle
uint64_t CadEntityGetDrawing(uint64_t entity);
int CadEntityPutLayerID(uint64_t entity, uint64_t drawing, int layerId);
int CadEntityGetLayerID(uint64_t entity);
// The colour index of an RGB value (see the top of this file).
int CadSeekColor(uint32_t rgb);
// The RGB value of a colour index (an index outside the table gives white).
uint32_t CadGetColorRGB(int colour);
int CadEntityPutColor(uint64_t entity, int colour);
int CadEntityGetColor(uint64_t entity);
int CadEntityPutFilled(uint64_t entity, int filled);
int CadEntityGetFilled(uint64_t entity);
int CadEntityPutVisible(uint64_t entity, int visible);
int CadEntityGetVisible(uint64_t entity);
int CadEntityPutBorder(uint64_t entity, int border);
int CadEntityGetBorder(uint64_t entity);
int CadEntityPutBorderColor(uint64_t entity, int colour);
int CadEntityGetBorderColor(uint64_t entity);
int CadEntityPutLineweight(uint64_t entity, int lineweight);
int CadEntityGetLineweight(uint64_t entity);
// The program's record: the kit keeps the pointer (never owns or reads it) and passes it back in
// the polygon-fill event. Not written to files.
int CadEntityPutUserPtr(uint64_t entity, void* record);
void* CadEntityGetUserPtr(uint64_t entity);
// Extent in model units; 0 for an unknown handle.
int CadEntityGetExtents(uint64_t entity, double* left, double* bottom, double* right, double* top);
// Erases (1) or restores (0) the entity.
int CadEntityErase(uint64_t entity, int erase);
int CadEntityGetDeleted(uint64_t entity);
// Removes erased entities and deleted layers for good (flags: kCadPurge values, 3 for both).
int CadPurge(uint64_t drawing, int flags);
// Highlights (1) or plainly draws (0) an entity in the drawing's windows.
int CadSelectEntity(uint64_t drawing, uint64_t entity, int select);
int CadEntityGetSelected(uint64_t entity);

// Polylines (and the outline of rectangles and circles, and the one vertex of a point, for reading).
int CadPlinePutClosed(uint64_t polyline, int closed);
int CadPlineGetClosed(uint64_t polyline);
int CadPlineGetNumVers(uint64_t polyline);
int CadPlineGetVer(uint64_t polyline, int index, double* x, double* y, double* z);
// The enclosed area of a closed polyline in square model units (always positive, whatever the
// vertex order); 0 for an open polyline or fewer than 3 vertices. Rectangles and circles give
// their area too.
double CadPlineGetArea(uint64_t polyline);
