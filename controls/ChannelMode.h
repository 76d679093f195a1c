#pragma once

namespace zolvan
{
class ZolvanProcessor;

/** True when the stereo mode lets channel sets A and B act on their own ("Dual Mono",
    "Mid-Side"); false for "Stereo" and "Summed S/C". */
bool isDualChannel (const ZolvanProcessor& processor);
} // namespace zolvan
