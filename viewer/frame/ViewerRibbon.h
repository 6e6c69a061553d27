// The content of the viewer's ribbon: the application menu, the category "Main" with its panels
// "Cloud Management", "Tools" and "3D Views", and the "Visual Styles" button.
#pragma once

class CMDIFrameWndEx;
class CMFCRibbonBar;
class CMFCRibbonBaseElement;
class CRibbonManager;

// The ribbon's names of the panel and category that hold the sliders.
constexpr const char* kCloudManagementPanel = "Cloud Management";
constexpr const char* kMainCategory = "Main";

// Creates the bar in the frame and fills it; 0 without a frame or when the bar cannot be created.
int BuildViewerRibbon(CRibbonManager& manager, CMDIFrameWndEx* frame);
