// The X side of the screensaver: opens the display, finds or makes the window
// to draw in (a given window, the root window, or a full-screen window of its
// own), sets GL up on it, watches for the window going away and, on its own
// window, for the input that ends the screensaver.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/gl/glx_context.h"
#include "screensaver/command_line.h"

namespace orbiscape {

class SaverWindow {
public:
    SaverWindow() = default;
    ~SaverWindow();
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    // Opens the display and the window and makes a GL context current on it.
    // On failure returns false with a one-line `message` and the exit status
    // the program should end with (1: no display, GLX or visual; 2: no such window).
    bool open(const SaverOptions& options, std::string& message, int& exitStatus);

    int width() const { return width_; }
    int height() const { return height_; }
    Display* display() const { return display_; }
    Window drawable() const { return drawable_; }

    // Handles what the server has sent. False once the screensaver should end:
    // the window was destroyed, or input reached the screensaver's own window.
    bool handleEvents();
    // Starts a frame: the window's colour and depth cleared. False when the
    // window is gone.
    bool beginFrame();
    // Flushes the GL commands and shows the back buffer.
    void swap();
    // No context current, the context deleted, its own windows destroyed.
    void close();

private:
    bool isOwnWindowInput(const XEvent& event) const;
    bool createContext(const XVisualInfo& visual);
    bool drawableExists();

    Display* display_ = nullptr;
    Window target_ = 0;    // the window the screensaver was given or made
    Window drawable_ = 0;  // where GL draws: the target, or a child in a GL visual
    bool ownsTarget_ = false;
    bool ownsDrawable_ = false;
    bool endOnInput_ = false;
    // Whether the window's size is taken under a server grab (see beginFrame).
    bool guardSizeQueries_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    std::unique_ptr<GlxContext> context_;
    Colormap colormap_ = 0;
    Cursor blankCursor_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace orbiscape
