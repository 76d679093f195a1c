#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zolvan
{
/** One dynamic-EQ band as read for a block. */
struct DeqBandSettings
{
    double amount = 0.0; // percent, -100 … 100
    double freqHz = 1000.0;
    double rangeDb = 12.0;
    int32_t speed = 0; // DeqSpeed index
};

/** The per-block snapshot of one channel set, read once at the start of every block. */
struct ChannelSettings
{
    double inputGain = 1.0;
    double makeupGain = 1.0;
    double thresholdDb = -10.0;
    double attackKnob = 0.5;
    double releaseKnob = 0.5;
    double grLimit = 0.0;
    double mix = 100.0;
    double scHpfHz = 20.0;
    std::array<double, 4> scEqFreqHz{};
    std::array<double, 4> scEqGainDb{};
    std::array<double, 4> scEqQ{};
    std::array<DeqBandSettings, 3> deqBands{};
    double toneLfDb = 0.0;
    double toneMfDb = 0.0;
    double toneHfDb = 0.0;
    bool scSourceExternal = false;
    int32_t scDest = 0;
    bool toneFocus = true;
    std::array<bool, 3> deqScSrcExternal{};
    double transient = 0.0;
    int32_t ratioIndex = 2;
    int32_t releaseMode = 0;
    int32_t detTap = 0;
    int32_t lowThd = 2;
    int32_t detMode = 0;
};

/** The cached raw-value pointers of one channel set's 47 parameters, in the order of `channelParameterIds`. */
struct ChannelParameterSet
{
    enum Index
    {
        input,
        makeup,
        threshold,
        attack,
        release,
        grLimit,
        mix,
        scHpf,
        transient,
        toneLfDb,
        toneMfDb,
        toneHfDb,
        ratio,
        releaseMode,
        scEqFreq1,
        scEqFreq2,
        scEqFreq3,
        scEqFreq4,
        scEqGain1,
        scEqGain2,
        scEqGain3,
        scEqGain4,
        scEqQ1,
        scEqQ2,
        scEqQ3,
        scEqQ4,
        deqLfAmt,
        deqMfAmt,
        deqHfAmt,
        deqLfFreq,
        deqMfFreq,
        deqHfFreq,
        deqLfRange,
        deqMfRange,
        deqHfRange,
        deqLfSpeed,
        deqMfSpeed,
        deqHfSpeed,
        deqLfScSrc,
        deqMfScSrc,
        deqHfScSrc,
        detTap,
        lowThd,
        detMode,
        scSource,
        scDest,
        toneShape,
        count
    };

    std::array<std::atomic<float>*, count> values{};
};

/** The IDs behind `ChannelParameterSet`, set A spelling; set B appends "B". */
extern const std::array<const char*, ChannelParameterSet::count> channelParameterIds;

/** Fills `out` from the pointed-to raw values; a null pointer leaves the field at its default. */
void readChannelSettings (const ChannelParameterSet& set, ChannelSettings& out) noexcept;
} // namespace zolvan
