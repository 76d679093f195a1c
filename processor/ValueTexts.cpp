#include "ValueTexts.h"

#include "GainComputer.h"

#include <cmath>

namespace zolvan
{
namespace
{
    // Both maps fall as the knob turns up. Attack: 30 ms at the left end (60 ms at the onset of
    // reduction, where the attack runs twice as long), 3 ms in the middle and 20 us at the
    // right end, about a sample at 48 kHz. Release: 1.5 s to 200 ms over the first half, then
    // down to 20 ms, fast enough to follow single notes.
    constexpr std::array<double, 6> timeKnobKnots{30.0, 3.0, 0.02, 1500.0, 200.0, 20.0};

    static_assert (timeKnobKnots[0] > timeKnobKnots[1] && timeKnobKnots[1] > timeKnobKnots[2] && timeKnobKnots[2] > 0.0);
    static_assert (timeKnobKnots[3] > timeKnobKnots[4] && timeKnobKnots[4] > timeKnobKnots[5] && timeKnobKnots[5] > 0.0);

    constexpr int bisectionSteps = 40;

    /** Round to nearest, ties to even (the default floating-point rounding mode). */
    int roundTiesToEven (double x) noexcept { return static_cast<int> (std::nearbyint (x)); }

    /** The time (ms) typed at the start of a text; leading blanks are skipped. */
    double leadingNumber (const juce::String& text) { return text.getDoubleValue(); }
} // namespace

const std::array<double, 6>& getTimeKnobKnots() noexcept { return timeKnobKnots; }

double mapKnobToTime (const double knots[3], double x) noexcept
{
    // NaN-safe clamp: a broken value reads as the left end rather than poisoning a coefficient.
    x = x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0;

    // Written as (1 - t) a + t b so that both ends of each segment give their knot exactly.
    if (x <= 0.5)
    {
        const auto t = 2.0 * x;
        return (1.0 - t) * knots[0] + t * knots[1];
    }

    const auto t = 2.0 * (x - 0.5);
    return (1.0 - t) * knots[1] + t * knots[2];
}

double attackKnobToMs (double x) noexcept { return mapKnobToTime (getTimeKnobKnots().data(), x); }
double releaseKnobToMs (double x) noexcept { return mapKnobToTime (getTimeKnobKnots().data() + 3, x); }

float invertByBisection (double target, const std::function<double (double)>& map)
{
    const auto a = map (0.0);
    const auto b = map (1.0);
    const auto lo = std::min (a, b);
    const auto hi = std::max (a, b);
    const auto c = juce::jlimit (lo, hi, target);
    const auto falling = a >= b;

    if (c >= hi)
        return falling ? 0.0f : 1.0f;
    if (c <= lo)
        return falling ? 1.0f : 0.0f;

    double l = 0.0, h = 1.0;
    for (int i = 0; i < bisectionSteps; ++i)
    {
        const auto m = (l + h) / 2.0;
        // The knob side where the map is still beyond the target moves up to the midpoint.
        if (falling ? map (m) > c : map (m) < c)
            l = m;
        else
            h = m;
    }
    return static_cast<float> ((l + h) / 2.0);
}

juce::String attackTimeToText (double ms)
{
    if (ms < 1.0)
        return juce::String (roundTiesToEven (ms * 1000.0)) + " us";
    return juce::String (ms, 1) + " ms";
}

juce::String attackToText (float x) { return attackTimeToText (attackKnobToMs (x)); }

juce::String releaseToText (float x) { return juce::String (releaseKnobToMs (x), 1) + " ms"; }

juce::String grLimitToText (float x)
{
    if (x <= 0.5f)
        return "OFF";

    const auto limitDb = grLimitToDb (x);
    if (limitDb < 0.5)
        return "AMP";
    return "~" + juce::String (roundTiesToEven (limitDb)) + " dB";
}

juce::String signedGainToText (float value)
{
    // The sign follows the shown digits: a value that rounds to 0.0 reads "0.0 dB", never "+0.0" or "-0.0".
    const auto magnitude = juce::String (std::abs (value), 1);
    if (magnitude == "0.0")
        return "0.0 dB";
    return (value > 0.0f ? "+" : "-") + magnitude + " dB";
}

juce::String oneDecimalText (float value) { return juce::String (value, 1); }

float attackTextToValue (const juce::String& text)
{
    auto ms = leadingNumber (text);
    if (text.contains ("us"))
        ms /= 1000.0;
    return invertByBisection (ms, attackKnobToMs);
}

float releaseTextToValue (const juce::String& text)
{
    auto ms = leadingNumber (text);
    const auto s = text.trim().toLowerCase();
    if (! s.contains ("ms") && s.isNotEmpty() && s.endsWith ("s"))
        ms *= 1000.0;
    return invertByBisection (ms, releaseKnobToMs);
}
} // namespace zolvan
