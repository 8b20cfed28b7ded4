/*
 * Drives a running program's window over an X display. WaitForWindow picks a viewable top-level
 * window by title substring and, optionally, by process ID. IdentifyLayout then finds the dialog
 * template and base units whose size in pixels matches that window, so control IDs can be turned
 * into pixel rectangles and clicked. Clicks go through XTEST when the server offers it and are
 * otherwise sent to the window as synthetic events. Pixel reads, screenshots and a polite close
 * work on the same window_, and each failure leaves its reason in error_.
 */
#include "sim/trelvin-drive/XWindowDriver.h"

// Qt first: Xlib's macros (Status, CursorShape) would break Qt's headers.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>
#include <thread>
#include <vector>

namespace trelvin::drive {

namespace {

// A window that goes away between two requests is no fault of ours.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Prefers the UTF-8 _NET_WM_NAME, reading up to 1024 long units of it. When that is absent or
// empty it falls back to the legacy name from XFetchName, and it returns an empty string when the
// window has neither.
std::string WindowTitle(Display* d, ::Window w) {
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Returns -1 unless the window has exactly one 32-bit _NET_WM_PID value. Xlib returns format-32
// data as an array of long, which is why it is read as unsigned long.
long WindowPid(Display* d, ::Window w) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (count == 1 && format == 32) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

// The XTEST extension, loaded at run time: real input events, as a mouse
// makes them. Without it the driver sends the events to the window itself.
struct XTest {
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;

    // Loads the library and both symbols once. Any of them missing leaves null pointers, and
    // Usable then reports false.
    XTest() {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib != nullptr) {
            motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
            button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
        }
    }
    bool Usable(Display* d) const {
        int op = 0, event = 0, error = 0;
        // The symbols alone are not enough: the display's server must also offer the XTEST
        // extension.
        return motion && button && XQueryExtension(d, "XTEST", &op, &event, &error);
    }
};

const XTest& Xtst() {
    // A function-local static, so the library is looked up only once, on first use.
    static const XTest xtest;
    return xtest;
}

}  // namespace

XWindowDriver::XWindowDriver(const std::string& display) {
    // An empty name passes nullptr, which makes Xlib use the DISPLAY environment variable.
    display_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (display_ == nullptr) {
        error_ = "cannot open the X display";
        return;
    }
    // A process-wide handler. Errors such as BadWindow for a window that vanished between calls
    // are then ignored, where Xlib's default handler would end the process.
    XSetErrorHandler(IgnoreXErrors);
}

XWindowDriver::~XWindowDriver() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

// Polls every 20 ms until the deadline. The do-while makes at least one scan even with a zero
// timeout.
bool XWindowDriver::WaitForWindow(const std::string& title, long pid, std::chrono::milliseconds timeout) {
    if (display_ == nullptr) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // Looks only at direct children of the root window and takes the first viewable one whose
        // title contains `title`. A pid of 0 or less skips the process check.
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                    attributes.map_state != IsViewable) {
                    continue;
                }
                if (WindowTitle(display_, children[i]).find(title) == std::string::npos) {
                    continue;
                }
                if (pid > 0 && WindowPid(display_, children[i]) != pid) {
                    continue;
                }
                window_ = children[i];
                XFree(children);
                // The result depends on Refresh, so a window that vanishes right after it is found
                // reports failure.
                return Refresh();
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    error_ = "no window titled '" + title + "'";
    return false;
}

// Caches the window's current size, which the pixel reads and layout matching rely on.
bool XWindowDriver::Refresh() {
    XWindowAttributes attributes;
    if (window_ == 0 || !XGetWindowAttributes(display_, window_, &attributes)) {
        error_ = "the window is gone";
        return false;
    }
    width_ = attributes.width;
    height_ = attributes.height;
    return true;
}

bool XWindowDriver::IdentifyLayout() {
    if (!Refresh()) {
        return false;
    }
    // Tries the standard layout before the display-only one. For each, it searches base units cx
    // from 1 to 99 and cy from 1 to 199 until the template's size converts exactly to the window's
    // size. The first fit wins.
    for (int layout : {ui::kStandardLayout, ui::kDisplayOnlyLayout}) {
        const ui::DialogTemplate& t = ui::MainWindowTemplate(layout);
        for (int cx = 1; cx < 100; ++cx) {
            if (ui::DluToPixelsX(t.width, {cx, 1}) != width_) {
                continue;
            }
            for (int cy = 1; cy < 200; ++cy) {
                if (ui::DluToPixelsY(t.height, {cx, cy}) == height_) {
                    layout_ = layout;
                    units_ = {cx, cy};
                    return true;
                }
            }
        }
    }
    error_ = "the window's size " + std::to_string(width_) + "x" + std::to_string(height_) + " fits no layout";
    return false;
}

ui::Rect XWindowDriver::ControlRect(int id) const {
    const ui::ControlTemplate* c = ui::MainWindowTemplate(layout_).Find(id);
    // An unknown control ID gives an empty rectangle.
    return c ? ui::ToPixels(c->rect, units_) : ui::Rect{};
}

bool XWindowDriver::ClickControl(int id) {
    // The layout is identified once, on the first click, and reused after that.
    if (layout_ == 0 && !IdentifyLayout()) {
        return false;
    }
    const ui::ControlTemplate* c = ui::MainWindowTemplate(layout_).Find(id);
    if (c == nullptr) {
        error_ = "no control " + std::to_string(id);
        return false;
    }
    const ui::Rect r = ControlRect(id);
    // A drop-down list's rectangle includes its dropped-down list; aim at
    // the closed box.
    const int height = c->kind == ui::ControlKind::DropDownList ? std::min(r.Height(), 2 * units_.cy) : r.Height();
    return ClickAt(r.left + r.Width() / 2, r.top + height / 2);
}

bool XWindowDriver::ClickAt(int x, int y) {
    if (display_ == nullptr || window_ == 0) {
        return false;
    }
    ::Window root = DefaultRootWindow(display_);
    ::Window child = 0;
    int rootX = 0, rootY = 0;
    // Coordinates are relative to the window; XTEST and the root fields of the synthetic events
    // need screen coordinates.
    XTranslateCoordinates(display_, window_, root, x, y, &rootX, &rootY, &child);
    const XTest& xtest = Xtst();
    if (xtest.Usable(display_)) {
        // Move, press and release are each flushed with XSync and spaced 30 ms apart, so the
        // program sees three separate events.
        xtest.motion(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xtest.button(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xtest.button(display_, 1, False, CurrentTime);
        XSync(display_, False);
        return true;
    }
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xbutton.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = window_;
        event.xbutton.root = root;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.button = Button1;
        // The release carries Button1Mask because X reports the state from just before the event,
        // when the button was still down.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent(display_, window_, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// Returns the pixel's low 24 bits. It returns -1 when the point lies outside the window's current
// size or cannot be read.
long XWindowDriver::PixelAt(int x, int y) {
    if (!Refresh() || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return -1;
    }
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return -1;
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<long>(p & 0xFFFFFF);
}

bool XWindowDriver::SaveScreenshot(const std::string& path) {
    if (!Refresh()) {
        return false;
    }
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        error_ = "cannot read the window's pixels";
        return false;
    }
    QImage out(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            // Format_RGB32 wants 0xFFRRGGBB, so the alpha byte is forced to opaque.
            line[x] = 0xFF000000u | static_cast<QRgb>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    if (!out.save(QString::fromStdString(path), "PNG")) {
        error_ = "cannot write " + path;
        return false;
    }
    return true;
}

// Sends the WM_DELETE_WINDOW message a window manager's close button would send. It returns once
// the message is flushed, without waiting for the window to close; WaitUntilGone does the waiting.
bool XWindowDriver::RequestClose() {
    if (display_ == nullptr || window_ == 0) {
        return false;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XSync(display_, False);
    return true;
}

// True as soon as the window can no longer be queried or is no longer viewable, and also when
// there is no display or window at all. The window is checked once before the deadline is tested.
bool XWindowDriver::WaitUntilGone(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (display_ != nullptr && window_ != 0) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            error_ = "the window is still open";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace trelvin::drive
