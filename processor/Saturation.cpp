#include "Saturation.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace zolvan
{
void prepareSaturation (SaturationState& state, double rate) noexcept
{
    state.shaperConstants = saturationTables::shaperConstants;
    state.shaperAmountConstants = saturationTables::shaperAmountConstants;
    state.squarePowers = juce::exactlyEqual (state.shaperConstants[1], 2.0) && juce::exactlyEqual (state.shaperConstants[3], 2.0);
    state.cachedDrive = -1.0;
    state.cachedColourMix = -1.0;

    // A one-pole DC blocker at 5 Hz: 1 - 2 pi 5 / rate. A rate that was never set must not divide by 0.
    rate = std::max (rate, 1.0);
    state.dcCoeff = 1.0 - 10.0 * juce::MathConstants<double>::pi / rate;
    state.slewStep = 125000.0 / rate;
}

void resetSaturation (SaturationState& state) noexcept
{
    state.evenTerm = {};
    state.slewTracker = {};
}

static void updateSaturationAmounts (SaturationState& state, double drive, double colourMix) noexcept
{
    const auto& a = state.shaperAmountConstants;
    const auto oddShare = 1.0 - colourMix;

    state.clipAmount = std::pow (std::min (drive, a[2]), a[1]) * a[0] * oddShare;
    state.tanhAmount = drive > a[3] ? std::pow (drive - a[3], a[5]) * a[4] * oddShare : 0.0;
    state.evenAmount = colourMix * drive;
    state.cachedDrive = drive;
    state.cachedColourMix = colourMix;
}

double processSaturationSample (SaturationState& state,
                                double x,
                                double drive,
                                double colourMix,
                                int channel,
                                double preGain,
                                double postGain,
                                double slewAmount) noexcept
{
    if (drive <= 0.0)
        return x;

    drive = std::clamp (drive, 0.0, 1.0);
    colourMix = std::clamp (colourMix, 0.0, 1.0);

    if (!juce::exactlyEqual (drive, state.cachedDrive) || !juce::exactlyEqual (colourMix, state.cachedColourMix))
        updateSaturationAmounts (state, drive, colourMix);

    const auto ch = (size_t) std::clamp (channel, 0, 1);
    x *= preGain;

    auto& tracker = state.slewTracker[ch];

    if (slewAmount > 0.0)
    {
        if (!tracker.valid)
        {
            tracker.value = x;
            tracker.valid = true;
        }

        const auto t = tracker.value;
        const auto u = state.slewStep;

        if (x - t > u)
        {
            tracker.value = t + u;
            x += (t + u - x) * slewAmount;
        }
        else if (x - t < -u)
        {
            tracker.value = t - u;
            x += (t - u - x) * slewAmount;
        }
        else
        {
            tracker.value = x;
        }
    }
    else
    {
        tracker.valid = false;
    }

    const auto& c = state.shaperConstants;
    auto y = x;

    if (state.clipAmount > 0.0)
    {
        const auto sx = c[0] * x;
        const auto clipped = state.squarePowers ? x / std::sqrt (1.0 + sx * sx)
                                                : x / std::pow (1.0 + std::pow (std::abs (sx), c[1]), 1.0 / c[1]);
        y = x + (clipped - x) * state.clipAmount;
    }

    if (state.tanhAmount > 0.0)
    {
        const auto k = state.shaperAmountConstants[6];
        y += (std::tanh (k * x) / k - x) * state.tanhAmount;
    }

    if (state.evenAmount > 0.0)
    {
        const auto x2 = x * x;
        const auto ex2 = c[2] * x2;
        const auto bent = state.squarePowers ? x2 / std::sqrt (1.0 + ex2 * ex2)
                                             : x2 / std::pow (1.0 + std::pow (ex2, c[3]), 1.0 / c[3]);
        const auto even = bent * c[4] * state.evenAmount;

        // The even term carries DC that moves with the level; only its audible part is added.
        auto& e = state.evenTerm[ch];
        e.dcBlockerOutput = state.dcCoeff * e.dcBlockerOutput + (even - e.previousEvenTerm);
        e.previousEvenTerm = even;
        y += e.dcBlockerOutput;
    }

    return std::clamp (std::clamp (y, -4.0, 4.0) * postGain, -4.0, 4.0);
}

int saturationColourRow (float colourRaw) noexcept
{
    return choiceIndexFromRaw (colourRaw, (int) colourTable.size());
}

double saturationRailScale (float railModeRaw) noexcept
{
    return railScaleTable[(size_t) choiceIndexFromRaw (railModeRaw, (int) railScaleTable.size())];
}

bool isSaturationStageOff (double saturation, float colourRaw) noexcept
{
    return saturation <= 0.0 && colourTable[(size_t) saturationColourRow (colourRaw)][0] <= 0.0;
}

void computeDrivePerSample (double smoothedSaturation,
                            int colourRow,
                            int unit,
                            const float* grTrace,
                            float* drivePerSample,
                            int numSamples) noexcept
{
    const auto& row = colourTable[(size_t) std::clamp (colourRow, 0, 9)];
    const auto base = std::max (smoothedSaturation, row[0]);
    const auto factor = unitDriveFactors[(size_t) std::clamp (unit, 0, 4)];
    const auto ceiling = std::max (base, 0.55);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto grDb = std::max ((double) grTrace[i], 0.0);
        const auto drive = base * (1.0 + grDb / 10.0 * factor);
        drivePerSample[i] = (float) std::min (drive, ceiling);
    }
}

SaturationBlockSettings makeSaturationBlockSettings (int colourRow, double railScale) noexcept
{
    SaturationBlockSettings s;
    s.colourMix = colourTable[(size_t) std::clamp (colourRow, 0, 9)][1];
    s.preGain = railScale;
    s.postGain = 1.0 / railScale;
    s.slewAmount = std::clamp (2.0 * (railScale - 1.0), 0.0, 1.0);
    return s;
}

void processSaturationBlock (SaturationState& state,
                             const juce::dsp::AudioBlock<float>& oversampled,
                             const SaturationBlockSettings& settings,
                             const float* drivePerSample,
                             int numBaseSamples) noexcept
{
    const auto numChannels = std::min (oversampled.getNumChannels(), (size_t) 2);
    const auto m = (int64_t) oversampled.getNumSamples();
    const auto n = (int64_t) numBaseSamples;

    if (m == 0 || n <= 0)
        return;

    // Both channels per sample, so that they share one recomputation of the amounts when the drive moves.
    for (int64_t j = 0; j < m; ++j)
    {
        const auto drive = (double) drivePerSample[std::min (j * n / m, n - 1)];

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& sample = oversampled.getChannelPointer (c)[j];
            sample = (float) processSaturationSample (state,
                                                      (double) sample,
                                                      drive,
                                                      settings.colourMix,
                                                      (int) c,
                                                      settings.preGain,
                                                      settings.postGain,
                                                      settings.slewAmount);
        }
    }
}
} // namespace zolvan
