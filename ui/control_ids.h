// Control ids of the dialog and its pages, and the wiring that turns Qt
// signals of id-tagged controls into messages for a MessageTarget.
#pragma once

#include <QString>

class QSlider;
class QWidget;

namespace orbiscape {

class MessageTarget;

// The dynamic property that carries a control's id in the .ui files.
inline constexpr const char* kControlIdProperty = "controlId";

enum ControlId : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdApply = 3,
    kIdFocus = 1000,
    kIdPreviewSpherical = 1001,
    kIdUpdate = 1003,
    kIdUpdateBattery = 1004,
    kIdCrop = 1008,
    kIdStretched = 1011,
    kIdClouds = 1013,
    kIdDayImage = 1016,
    kIdNightImage = 1017,
    kIdCloudFactor = 1025,
    kIdLatitude = 1028,
    kIdNightShadow = 1029,  // the flat page's preview control has the same id
    kIdPreviewFlat = 1029,
    kIdTabs = 1031,  // the spherical page's zoom trackbar has the same id
    kIdZoom = 1031,
    kIdAngleOfView = 1033,
    kIdSunBrightness = 1034,
    kIdOffsetX = 1035,
    kIdOffsetY = 1036,
};

// The id a control carries, or -1.
int controlId(const QWidget* control);

// Finds the child of root with that id whose nearest id-scoping ancestor (a tab
// page or root) is root itself; ids are unique only within one window.
QWidget* findControl(QWidget* root, int id);

// Connects the id-tagged buttons, check boxes and drop-down lists among root's
// descendants (not those inside another page) so that user actions arrive at
// target as commands: a click as kClicked, a new selection as kSelectionChange.
// Trackbars moved by the user arrive as scrolls.
void connectControls(QWidget* root, MessageTarget* target);

// The nearest ancestor of w that takes messages (its parent window, skipping
// plain containers such as group boxes), or null.
MessageTarget* targetAbove(const QWidget* w);

// Moves a trackbar from code; onHScroll is not called for it.
void setTrackbarPos(QSlider* bar, int pos);

}  // namespace orbiscape
