#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace zolvan
{
// Choice enumerations. The numeric value of each enumerator is the index that
// the matching parameter stores, so they can be compared with a read index.
enum class RatioChoice
{
    r1_3,
    r1_5,
    r2,
    r3,
    r4,
    r6,
    r8,
    r10,
    neg0_5,
    neg1_5,
    neg2_5
};
enum class StereoMode
{
    stereo,
    summedSc,
    dualMono,
    midSide
};
enum class ScSource
{
    internal,
    external
};
enum class ReleaseMode
{
    manual,
    autoRelease,
    auto2
};
enum class DetTap
{
    feedforward,
    feedback
};
enum class LowThd
{
    off,
    blanket,
    selective
};
enum class DetMode
{
    peak,
    rms
};
enum class DispMode
{
    compCurve,
    grHistory,
    scEq,
    dynamicEq
};
enum class MixLaw
{
    crossfade,
    parallel
};
enum class ColourChoice
{
    off,
    c1,
    c2,
    c3,
    c4,
    c5,
    c6,
    c7,
    c8,
    c9
};
enum class RailMode
{
    rail16V,
    rail24V,
    rail60V
};
enum class VoiceMode
{
    off,
    air,
    tape
};
enum class DeqSpeed
{
    nominal,
    fast,
    autoSpeed
};
enum class DeqOrder
{
    pre,
    post
};
enum class ToneShape
{
    clean,
    focus
};
enum class ScDest
{
    comp,
    dynamicEq,
    both
};
enum class LookMode
{
    off,
    behind5,
    behind10,
    ahead5,
    ahead10,
    ahead20
};

/** The eighteen process-wide choice lists, built when the module loads. */
struct ChoiceLists
{
    juce::StringArray ratioChoices, stereoModeChoices, unitChoices, scSourceChoices,
        releaseModeChoices, detTapChoices, lowThdChoices, detModeChoices, dispModeChoices,
        mixLawChoices, colourChoices, railModeChoices, voiceModeChoices, deqSpeedChoices,
        deqOrderChoices, toneShapeChoices, scDestChoices, lookModeChoices;
};

extern const ChoiceLists choiceLists;

/** The ratio that each `RatioChoice` index stands for. */
inline constexpr std::array<double, 11> ratioValues{1.3, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 10.0, -0.5, -1.5, -2.5};

/** Lookahead and detector delay of each `LookMode` index, in milliseconds. */
inline constexpr std::array<double, 6> lookaheadMsTable{0.0, 0.0, 0.0, 5.0, 10.0, 20.0};
inline constexpr std::array<double, 6> detectorDelayMsTable{0.0, 5.0, 10.0, 0.0, 0.0, 0.0};

/** The parameters kept out of presets and out of the reset before a load. */
extern const juce::StringArray presetExcludedParameterIds;

/** How the version hint of a suffixed ID is chosen. */
enum class HintRule
{
    always1,
    always2,
    oneForSetAOtherwiseTwo
};

juce::ParameterID makeSuffixedParameterId (const juce::String& base, const juce::String& suffix, HintRule rule);

/** Appends the 47 per-channel parameters, IDs and names suffixed with `suffix`. */
void addChannelParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& suffix);

struct FrequencyRange
{
    float start, end, defaultValue;
};

/** Appends Amt, Freq, Range, Speed and SC of one dynamic-EQ band. */
void addDynamicEqBandParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& suffix,
                                 const juce::String& amountId,
                                 const juce::String& frequencyId,
                                 const juce::String& rangeId,
                                 const juce::String& speedId,
                                 const juce::String& scSourceId,
                                 const juce::String& namePrefix,
                                 FrequencyRange range);

/** The 108 tree parameters in host order: set A, set B, then the globals. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** A choice index read from a raw value: int (v + 0.5) truncated toward zero, clamped to 0 … count - 1. */
inline int choiceIndexFromRaw (float value, int count) noexcept
{
    const auto i = static_cast<int> (value + 0.5f);
    return juce::jlimit (0, count - 1, i);
}

/** A flag read from a raw value. */
inline bool flagFromRaw (float value) noexcept { return value > 0.5f; }

namespace ids
{
    // Global parameter IDs, written once so that a typo cannot hide in a string.
    inline constexpr const char* voiceMode = "voiceMode";
    inline constexpr const char* inputTrim = "inputTrim";
    inline constexpr const char* outputTrim = "outputTrim";
    inline constexpr const char* saturation = "saturation";
    inline constexpr const char* stereoMode = "stereoMode";
    inline constexpr const char* revision = "revision";
    inline constexpr const char* dispMode = "dispMode";
    inline constexpr const char* lookMode = "lookMode";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* mixLaw = "mixLaw";
    inline constexpr const char* parallelAutoGain = "parallelAutoGain";
    inline constexpr const char* colour = "colour";
    inline constexpr const char* railMode = "railMode";
    inline constexpr const char* deqOrder = "deqOrder";
    inline constexpr const char* compGrMeter = "compGrMeter";
} // namespace ids
} // namespace zolvan
