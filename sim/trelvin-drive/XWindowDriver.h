#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ui/DialogTemplates.h"

typedef struct _XDisplay Display;

namespace trelvin::drive {

// Drives a program's top-level window on an X display from outside, as an
// operator would: finds the window by title, clicks its controls, grabs its
// contents and closes it. Used under Xvfb by the run script, the screenshot
// tests, the end-to-end test and the start-up benchmark.
class XWindowDriver {
public:
    // Opens `display` (empty: $DISPLAY). Check Connected().
    explicit XWindowDriver(const std::string& display = {});
    ~XWindowDriver();
    XWindowDriver(const XWindowDriver&) = delete;
    XWindowDriver& operator=(const XWindowDriver&) = delete;

    bool Connected() const { return display_ != nullptr; }

    // Waits until a viewable top-level window whose title contains `title`
    // exists (and, with pid > 0, belongs to that process); true when found.
    bool WaitForWindow(const std::string& title, long pid, std::chrono::milliseconds timeout);
    unsigned long Window() const { return window_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The main test window's layout and dialog base units, found from the
    // window's size (the size is the template's, converted with the base
    // units the program measured). False when no layout fits.
    bool IdentifyLayout();
    int Layout() const { return layout_; }
    ui::DialogBaseUnits BaseUnits() const { return units_; }
    // Control `id`'s rectangle in window pixels (after IdentifyLayout).
    ui::Rect ControlRect(int id) const;

    // Presses and releases the left button over the middle of control `id`.
    bool ClickControl(int id);
    bool ClickAt(int x, int y);

    // The window's contents as a PNG file.
    bool SaveScreenshot(const std::string& path);
    // The pixel at (x, y) as 0xRRGGBB, or -1.
    long PixelAt(int x, int y);

    // Asks the window to close, as its close box does.
    bool RequestClose();
    // Waits until the window no longer exists or is no longer shown.
    bool WaitUntilGone(std::chrono::milliseconds timeout);

    const std::string& Error() const { return error_; }

private:
    bool Refresh();

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    int width_ = 0, height_ = 0;
    int layout_ = 0;
    ui::DialogBaseUnits units_;
    std::string error_;
};

}  // namespace trelvin::drive
