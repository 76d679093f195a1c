/*
 * Reads back the X display for the tools: the pixels of a screen rectangle, the screen's size, and
 * a process-wide switch that makes X errors harmless. captureScreen and screenSize each open their
 * own connection to the default display and close it before returning, so they share no state.
 * captureScreen converts each pixel through the image's own channel masks into opaque 0xAARRGGBB.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zolvan::host
{
void ignoreDisplayErrors()
{
    // The handler returns 0 for every error, so Xlib carries on instead of ending the process; it
    // replaces whatever handler was installed before.
    XSetErrorHandler ([] (Display*, XErrorEvent*)
                      { return 0; });
}

bool captureScreen (int x, int y, int width, int height, std::vector<uint32_t>& pixels)
{
    if (width <= 0 || height <= 0)
        return false;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // The root window holds what is on screen; without a compositor (Xvfb) that is
    // exactly what each mapped window drew, embedded plug-in views included.
    XSync (display, False);
    // A rectangle not wholly on the root window gives no image, and the call then returns false.
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    const auto ok = image != nullptr;
    if (ok)
    {
        // Counts the zero bits below a mask's lowest set bit, e.g. 0xff0000 gives 16, so each
        // channel lands in the low byte; an empty mask gives 0.
        const auto shift = [] (unsigned long mask)
        {
            int s = 0;
            while (mask != 0 && (mask & 1u) == 0)
            {
                mask >>= 1;
                ++s;
            }
            return s;
        };
        const auto rs = shift (image->red_mask), gs = shift (image->green_mask), bs = shift (image->blue_mask);
        pixels.resize ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const auto p = XGetPixel (image, column, row);
                const auto r = (uint32_t) ((p & image->red_mask) >> rs) & 0xffu;
                const auto g = (uint32_t) ((p & image->green_mask) >> gs) & 0xffu;
                const auto b = (uint32_t) ((p & image->blue_mask) >> bs) & 0xffu;
                pixels[(size_t) row * (size_t) width + (size_t) column] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return ok;
}

bool screenSize (int& width, int& height)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    width = DisplayWidth (display, DefaultScreen (display));
    height = DisplayHeight (display, DefaultScreen (display));
    XCloseDisplay (display);
    // A display that reports a zero dimension counts as having no screen.
    return width > 0 && height > 0;
}
} // namespace zolvan::host
