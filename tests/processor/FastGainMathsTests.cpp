// The gain path runs inline approximations of its logarithms and exponentials; the libm path stays
// callable as the reference. Over renders across the units, ratios, detector and release modes and
// layouts, the two may differ in gain by no more than 0.001 dB, and their null stays 78 dB down.
#include "processor/GainComputer.h"
#include "support/ProcessorFixture.h"

#include <cmath>
#include <vector>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
constexpr double maxGainDifferenceDb = 0.001;
constexpr double maxNullDb = -78.0;

/** Programme-like material: a bass line, a chord and noise, stepping between loud and quiet every
    quarter second, with a loud burst, so that attack, release and the deep end of the curve all move. */
juce::AudioBuffer<float> makeProgramme (int channels, int frames, double sampleRate)
{
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (3);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / sampleRate;
        const auto step = (int) (t / 0.25);
        const auto level = step % 4 == 3 ? 0.95 : (step % 2 == 0 ? 0.5 : 0.03);
        const auto tone = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);
        for (int c = 0; c < channels; ++c)
        {
            const auto chord = 0.15 * std::sin (juce::MathConstants<double>::twoPi * (554.37 + 100.0 * c) * t);
            audio.setSample (c, i, (float) (level * (tone + chord + 0.2 * (2.0 * random.nextDouble() - 1.0))));
        }
    }
    return audio;
}

struct RenderCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<RenderCase>& renderCases()
{
    static const std::vector<RenderCase> cases{
        {"defaults", {}},
        {"unit A, ratio 4, Blanket, RMS", {{"revision", 0.0f}, {"ratio", 4.0f}, {"lowThd", 1.0f}, {"detMode", 1.0f}}},
        {"unit B, ratio 10, Off, Auto", {{"revision", 1.0f}, {"ratio", 7.0f}, {"lowThd", 0.0f}, {"releaseMode", 1.0f}}},
        {"unit C, ratio 8, Auto 2, dual mono", {{"revision", 2.0f}, {"ratio", 6.0f}, {"releaseMode", 2.0f}, {"stereoMode", 2.0f}}},
        {"unit D, ratio 1.3, mid-side", {{"revision", 3.0f}, {"ratio", 0.0f}, {"stereoMode", 3.0f}}},
        {"unit E, ratio -1.5, dual mono, RMS", {{"ratio", 9.0f}, {"stereoMode", 2.0f}, {"detMode", 1.0f}}},
        {"unit A, ratio -2.5, Auto 2", {{"revision", 0.0f}, {"ratio", 10.0f}, {"releaseMode", 2.0f}}},
        {"unit E, ratio 6, GR limit, summed", {{"ratio", 5.0f}, {"grLimit", 60.0f}, {"stereoMode", 1.0f}}},
        {"unit C, feedback, ratio 3", {{"revision", 2.0f}, {"ratio", 3.0f}, {"detTap", 1.0f}}},
        {"unit D, ahead 10 ms, fast times", {{"revision", 3.0f}, {"lookMode", 4.0f}, {"attack", 0.0f}, {"release", 0.0f}}},
        {"unit B, deep, slow times, makeup", {{"revision", 1.0f}, {"threshold", -40.0f}, {"ratio", 10.0f}, {"attack", 1.0f}, {"release", 1.0f}, {"makeup", 12.0f}}},
        {"unit E, mid-side, set B apart", {{"stereoMode", 3.0f}, {"ratioB", 4.0f}, {"thresholdB", -30.0f}, {"releaseModeB", 1.0f}, {"lowThdB", 0.0f}}},
    };
    return cases;
}

juce::AudioBuffer<float> render (const RenderCase& c, bool exact, const juce::AudioBuffer<float>& input)
{
    auto p = makePrepared (48000.0, 512);
    p->exactGainMaths = exact;
    setPlain (*p, "threshold", -24.0f);
    for (const auto& [id, value] : c.values)
        setPlain (*p, id, value);
    auto audio = input;
    run (*p, audio, 512);
    return audio;
}

/** The gain ratio of the fast render to the exact one, in dB, worst over the samples loud enough
    for their float rounding not to count; mid-side renders compare their mid and side signals. */
double worstGainDifferenceDb (const juce::AudioBuffer<float>& fast, const juce::AudioBuffer<float>& exact, bool midSide)
{
    auto worst = 0.0;
    for (int i = 0; i < exact.getNumSamples(); ++i)
    {
        const double fl = fast.getSample (0, i), fr = fast.getSample (1, i);
        const double el = exact.getSample (0, i), er = exact.getSample (1, i);
        const std::array<std::pair<double, double>, 2> pairs{midSide ? std::pair{fl + fr, el + er} : std::pair{fl, el},
                                                             midSide ? std::pair{fl - fr, el - er} : std::pair{fr, er}};
        for (const auto& [f, e] : pairs)
            if (std::abs (e) > 1.0e-3)
                worst = std::max (worst, std::abs (20.0 * std::log10 (f / e)));
    }
    return worst;
}

double nullDb (const juce::AudioBuffer<float>& fast, const juce::AudioBuffer<float>& exact)
{
    auto peak = 0.0, difference = 0.0;
    for (int c = 0; c < exact.getNumChannels(); ++c)
        for (int i = 0; i < exact.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (exact.getSample (c, i)));
            difference = std::max (difference, (double) std::abs (fast.getSample (c, i) - exact.getSample (c, i)));
        }
    return difference > 0.0 ? 20.0 * std::log10 (difference / peak) : -400.0;
}
} // namespace

TEST (FastGainMaths, rendersStayWithinAThousandthOfADecibelOfTheExactPath)
{
    const auto input = makeProgramme (2, 48000 * 3 / 2, 48000.0);
    for (const auto& c : renderCases())
    {
        SCOPED_TRACE (c.name);
        const auto fast = render (c, false, input);
        const auto exact = render (c, true, input);
        auto midSide = false;
        for (const auto& [id, value] : c.values)
            midSide = midSide || (juce::String (id) == "stereoMode" && juce::exactlyEqual (value, 3.0f));

        EXPECT_LE (worstGainDifferenceDb (fast, exact, midSide), maxGainDifferenceDb);
        EXPECT_LT (nullDb (fast, exact), maxNullDb);
    }
}

TEST (FastGainMaths, theGainComputerMatchesTheExactPathOverEveryUnitAndRatio)
{
    // The static curve and the ballistics alone, over a level ramp from silence to +12 dBFS and back
    // with a flutter, for every unit, ratio, release mode and GR-limit setting.
    constexpr int length = 9600;
    std::vector<double> levels (length);
    for (int n = 0; n < length; ++n)
    {
        const auto ramp = n < length / 2 ? (double) n / (length / 2) : (double) (length - n) / (length / 2);
        levels[(size_t) n] = std::pow (10.0, (-90.0 + 102.0 * ramp) / 20.0) * (1.0 + 0.3 * std::sin (n * 0.05));
    }

    auto worst = 0.0;
    for (int unit = 0; unit < numCharacterUnits; ++unit)
        for (int ratio = 0; ratio < numRatioChoices; ++ratio)
            for (const auto releaseMode : {0, 1, 2})
                for (const auto grLimit : {0.0, 40.0})
                {
                    ChannelSettings settings;
                    settings.ratioIndex = ratio;
                    settings.grLimit = grLimit;
                    std::array<DetectorTimes, 2> times;
                    std::array<GainComputerState, 2> states;
                    std::vector<double> targets (length), held (length);
                    std::array<std::vector<double>, 2> reductions{std::vector<double> (length), std::vector<double> (length)};
                    for (size_t k = 0; k < 2; ++k)
                    {
                        updateDetectorTimes (times[k], 0.3, 0.4);
                        updateReleaseMode (states[k], releaseMode);
                    }
                    for (int start = 0; start < length; start += 64)
                    {
                        const auto n = std::min (64, length - start);
                        const auto* in = levels.data() + start;
                        staticGainReductions<ExactMaths> (settings, unit, -14.0, in, targets.data() + start, held.data() + start, n);
                        stepBallistics<ExactMaths> (times[0], states[0], targets.data() + start, reductions[0].data() + start, n, ratio);
                        staticGainReductions<FastMaths> (settings, unit, -14.0, in, targets.data() + start, held.data() + start, n);
                        stepBallistics<FastMaths> (times[1], states[1], targets.data() + start, reductions[1].data() + start, n, ratio);
                    }
                    for (size_t n = 0; n < (size_t) length; ++n)
                        worst = std::max (worst, std::abs (reductions[0][n] - reductions[1][n]));
                }
    EXPECT_LE (worst, maxGainDifferenceDb);
    // Far inside the bound: the approximations are good to some 1e-8 dB.
    EXPECT_LT (worst, 1.0e-6);
}

TEST (FastGainMaths, theExactPathOfARunIsTheSampleBySampleCurveBitForBit)
{
    // The run works two levels at a time; with the exact maths it must be staticGainReduction itself.
    std::vector<double> levels;
    for (auto db = -120.0; db <= 20.0; db += 0.0137)
        levels.push_back (std::pow (10.0, db / 20.0));
    levels.push_back (0.0);
    const auto length = (int) levels.size() | 1; // odd: the last level runs on its own
    levels.resize ((size_t) length, 0.5);

    for (int unit = 0; unit < numCharacterUnits; ++unit)
        for (int ratio = 0; ratio < numRatioChoices; ++ratio)
            for (const auto grLimit : {0.0, 30.0, 100.0})
                for (const auto thresholdDb : {-30.0, 0.0})
                {
                    ChannelSettings settings;
                    settings.ratioIndex = ratio;
                    settings.grLimit = grLimit;
                    std::vector<double> targets ((size_t) length), held ((size_t) length);
                    staticGainReductions<ExactMaths> (settings, unit, thresholdDb, levels.data(), targets.data(), held.data(), length);
                    for (size_t n = 0; n < (size_t) length; ++n)
                    {
                        double expectedHeld = 0.0;
                        const auto expected = staticGainReduction (settings, levels[n], unit, thresholdDb, expectedHeld);
                        ASSERT_EQ (targets[n], expected) << "unit " << unit << " ratio " << ratio << " level " << levels[n];
                        ASSERT_EQ (held[n], expectedHeld) << "unit " << unit << " ratio " << ratio << " level " << levels[n];
                    }
                }
}
