#pragma once

#include <array>
#include <vector>

namespace zolvan
{
/* The drawn meter face and scale of OstrellVU (OstrellVU::drawScale), used when the face
   image does not carry a printed scale. */
namespace MeterFace
{
    /** The VU scale's marks in dB; those above 0 are printed red. */
    inline constexpr std::array<int, 12> vuMarks{-20, -10, -7, -5, -4, -3, -2, -1, 0, 1, 2, 3};

    /** The gain-reduction marks in dB when a style names none. */
    inline const std::vector<int> defaultGrMarks{0, 1, 3, 5, 7, 10, 20};

    /** The marks a gain-reduction scale prints for a style's list. */
    inline const std::vector<int>& getGrMarks (const std::vector<int>& styleMarks)
    {
        return styleMarks.empty() ? defaultGrMarks : styleMarks;
    }
} // namespace MeterFace
} // namespace zolvan
