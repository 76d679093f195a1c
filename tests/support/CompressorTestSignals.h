#pragma once

#include "processor/GainComputer.h"

#include <cmath>
#include <numbers>

namespace zolvan::test
{
inline double sine (double amplitude, double freqHz, double sampleRate, int n)
{
    return amplitude * std::sin (2.0 * std::numbers::pi * freqHz * n / sampleRate);
}

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
inline double gainToDb (double gain) { return 20.0 * std::log10 (gain); }

/** Mean, minimum and maximum of a detector or gain-reduction trace over a window. */
struct TraceStats
{
    double sum = 0.0, minimum = 1e300, maximum = -1e300;
    int count = 0;

    void add (double v)
    {
        sum += v;
        minimum = std::min (minimum, v);
        maximum = std::max (maximum, v);
        ++count;
    }

    double mean() const { return sum / count; }
};

/** Runs the level detector on a mono signal for `seconds` and returns the statistics of the last `windowSeconds`. */
template <typename Signal>
TraceStats detectorLevelStats (Signal signal, int lowThd, int detMode, double sampleRate, double seconds = 0.5, double windowSeconds = 0.05)
{
    DetectorLevelState state;
    resetDetectorLevel (state, sampleRate);

    const auto total = static_cast<int> (seconds * sampleRate);
    const auto windowStart = total - static_cast<int> (windowSeconds * sampleRate);
    TraceStats stats;

    for (int n = 0; n < total; ++n)
    {
        const auto level = measureDetectorLevel (state, signal (n), 0.0, lowThd, sampleRate, detMode, true);
        if (n >= windowStart)
            stats.add (level);
    }
    return stats;
}
} // namespace zolvan::test
