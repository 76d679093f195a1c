#pragma once

#include <array>

namespace zolvan
{
/** Number of files compiled into the module: two typefaces and the window's images. */
inline constexpr int embeddedResourceCount = 17;

/** File names of the embedded files, in table order. */
inline constexpr std::array<const char*, embeddedResourceCount> embeddedFileNames{
    "lato_bold.ttf",
    "lato_regular.ttf",
    "zolvan_knob_black.png",
    "zolvan_knob_blue.png",
    "vorne_knob_white.png",
    "zolvan_panel_bg_narrow.png",
    "zolvan_panel_bg_wide.png",
    "zolvan_vu_bezel_v2_off_faint.png",
    "zolvan_vu_bezel_v2_on_faint.png",
    "zolvan_vu_face_real_off.png",
    "zolvan_vu_face_real_on.png",
    "zolvan_vu_shadow_v2.png",
    "brumel_lamp_green.png",
    "brumel_lamp_red.png",
    "brumel_rocker.png",
    "brumel_screw_hex.png",
    "hasko_lamp_orange.png",
};

/** Resource names of the same files: the file name with its dot replaced by an underscore. */
inline constexpr std::array<const char*, embeddedResourceCount> embeddedResourceNames{
    "lato_bold_ttf",
    "lato_regular_ttf",
    "zolvan_knob_black_png",
    "zolvan_knob_blue_png",
    "vorne_knob_white_png",
    "zolvan_panel_bg_narrow_png",
    "zolvan_panel_bg_wide_png",
    "zolvan_vu_bezel_v2_off_faint_png",
    "zolvan_vu_bezel_v2_on_faint_png",
    "zolvan_vu_face_real_off_png",
    "zolvan_vu_face_real_on_png",
    "zolvan_vu_shadow_v2_png",
    "brumel_lamp_green_png",
    "brumel_lamp_red_png",
    "brumel_rocker_png",
    "brumel_screw_hex_png",
    "hasko_lamp_orange_png",
};

/** The bytes of the file with that resource name, and their count in `size`;
    null and 0 for a null or empty name, a name no entry has, or a file the build left out. */
const char* getResourceData (const char* resourceName, int& size);

/** The file name of the entry with that resource name (exact, case-sensitive), or null. */
const char* getResourceOriginalFilename (const char* resourceName);
} // namespace zolvan
