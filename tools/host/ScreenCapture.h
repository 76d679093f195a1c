#pragma once

#include <cstdint>
#include <vector>

namespace zolvan::host
{
/** Reads back what the display shows in a screen rectangle, as 0xAARRGGBB pixels row by
    row (alpha always opaque). False without a display or outside the screen. Kept apart
    from the framework's headers, whose names clash with the X11 ones. */
bool captureScreen (int x, int y, int width, int height, std::vector<uint32_t>& pixels);

/** The size of the display's screen in pixels; false without a display. */
bool screenSize (int& width, int& height);

/** Makes X errors harmless for this process. On a bare display without a window manager
    some window-manager atoms do not exist, and a window asking for their properties gets
    an error that the library's default handler would end the process for. Two copies of
    the framework (ours and the plug-in's) take turns installing and removing their
    handlers, so the default can come back; call this before showing a window. */
void ignoreDisplayErrors();
} // namespace zolvan::host
