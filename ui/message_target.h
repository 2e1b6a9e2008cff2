// What a page passes up to its tab control and the tab control on to the
// dialog: a control's commands (clicks, selection changes), each with the
// control's id, and trackbar scrolls.
#pragma once

class QSlider;

namespace orbiscape {

// Codes carried by the commands, named after what happened.
enum ControlCode : int {
    kClicked = 0,          // a button or check box was clicked
    kSelectionChange = 1,  // a drop-down list got another item
};

// Codes of a trackbar scroll.
enum ScrollCode : int {
    kScrollStep = 0,   // keyboard, wheel or page step
    kScrollTrack = 5,  // the thumb is being dragged
};

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Each returns whether the message was handled.
    virtual bool onCommand(int id, int code) = 0;
    // A trackbar moved by the user; code is a ScrollCode.
    virtual bool onHScroll(int code, int pos, QSlider* bar) {
        (void)code, (void)pos, (void)bar;
        return false;
    }
};

}  // namespace orbiscape
