#include "ChannelMode.h"

#include "../processor/ZolvanProcessor.h"

namespace zolvan
{
bool isDualChannel (const ZolvanProcessor& processor)
{
    const auto mode = static_cast<StereoMode> (processor.getStereoMode());
    return mode == StereoMode::dualMono || mode == StereoMode::midSide;
}
} // namespace zolvan
