#include "processor/ZolvanProcessor.h"
#include "support/PinnedChoiceLists.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zolvan;

namespace
{
enum class Kind
{
    real,
    choice,
    flag
};

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew, defaultValue; // skew -1: the skew that centres 80 Hz
    int hintA, hintB;
};

// The host-visible parameters of one channel set (47) and the globals (14), as a host must see them.
const ExpectedParameter expectedParameters[]{
    {"input", "Input", Kind::real, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"attack", "Attack", Kind::real, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1, 1},
    {"release", "Release", Kind::real, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1, 1},
    {"ratio", "Ratio", Kind::choice, 0.0f, 10.0f, 1.0f, 1.0f, 2.0f, 1, 1},
    {"mix", "Mix", Kind::real, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 1, 1},
    {"scHpf", "SC HPF", Kind::real, 20.0f, 300.0f, 1.0f, -1.0f, 20.0f, 1, 1},
    {"threshold", "Threshold", Kind::real, -40.0f, 0.0f, 0.1f, 1.0f, -10.0f, 1, 1},
    {"makeup", "Makeup", Kind::real, -10.0f, 20.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"releaseMode", "Release Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"grLimit", "GR Limit", Kind::real, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"scEqFreq1", "SC EQ 1 Freq", Kind::real, 30.0f, 300.0f, 1.0f, 0.4f, 80.0f, 1, 1},
    {"scEqGain1", "SC EQ 1 Gain", Kind::real, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"scEqQ1", "SC EQ 1 Q", Kind::real, 0.1f, 24.0f, 0.0f, 0.25f, 0.707f, 1, 1},
    {"scEqFreq2", "SC EQ 2 Freq", Kind::real, 100.0f, 2000.0f, 1.0f, 0.4f, 300.0f, 1, 1},
    {"scEqGain2", "SC EQ 2 Gain", Kind::real, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"scEqQ2", "SC EQ 2 Q", Kind::real, 0.1f, 24.0f, 0.0f, 0.25f, 0.9f, 1, 1},
    {"scEqFreq3", "SC EQ 3 Freq", Kind::real, 500.0f, 8000.0f, 1.0f, 0.4f, 1500.0f, 1, 1},
    {"scEqGain3", "SC EQ 3 Gain", Kind::real, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"scEqQ3", "SC EQ 3 Q", Kind::real, 0.1f, 24.0f, 0.0f, 0.25f, 0.9f, 1, 1},
    {"scEqFreq4", "SC EQ 4 Freq", Kind::real, 2000.0f, 18000.0f, 1.0f, 0.4f, 6000.0f, 1, 1},
    {"scEqGain4", "SC EQ 4 Gain", Kind::real, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"scEqQ4", "SC EQ 4 Q", Kind::real, 0.1f, 24.0f, 0.0f, 0.25f, 0.707f, 1, 1},
    {"deqLfAmt", "D-EQ LF Amt", Kind::real, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"deqLfFreq", "D-EQ LF Freq", Kind::real, 30.0f, 300.0f, 1.0f, 0.4f, 80.0f, 1, 1},
    {"deqLfRange", "D-EQ LF Range", Kind::real, 0.0f, 24.0f, 0.1f, 1.0f, 12.0f, 1, 1},
    {"deqLfSpeed", "D-EQ LF Speed", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"deqLfScSrc", "D-EQ LF SC", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"deqMfAmt", "D-EQ MF Amt", Kind::real, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"deqMfFreq", "D-EQ MF Freq", Kind::real, 100.0f, 8000.0f, 1.0f, 0.4f, 1000.0f, 1, 1},
    {"deqMfRange", "D-EQ MF Range", Kind::real, 0.0f, 24.0f, 0.1f, 1.0f, 12.0f, 1, 1},
    {"deqMfSpeed", "D-EQ MF Speed", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"deqMfScSrc", "D-EQ MF SC", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"deqHfAmt", "D-EQ HF Amt", Kind::real, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"deqHfFreq", "D-EQ HF Freq", Kind::real, 2000.0f, 18000.0f, 1.0f, 0.4f, 6000.0f, 1, 1},
    {"deqHfRange", "D-EQ HF Range", Kind::real, 0.0f, 24.0f, 0.1f, 1.0f, 12.0f, 1, 1},
    {"deqHfSpeed", "D-EQ HF Speed", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"deqHfScSrc", "D-EQ HF SC", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"transient", "Transient", Kind::real, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"toneLfDb", "LF Tone", Kind::real, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, 2, 2},
    {"toneMfDb", "MF Tone", Kind::real, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, 2, 2},
    {"toneHfDb", "HF Tone", Kind::real, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, 2, 2},
    {"detTap", "Detector Tap", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 2},
    {"lowThd", "Low THD", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 2.0f, 1, 2},
    {"detMode", "Det Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 2},
    {"scSource", "SC Input", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 2},
    {"scDest", "SC Dest", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 1, 2},
    {"toneShape", "Shelf", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2, 2},
    {"voiceMode", "Voice", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 2, 2},
    {"inputTrim", "Input Trim", Kind::real, -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"outputTrim", "Output Trim", Kind::real, -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, 1, 1},
    {"saturation", "Saturation", Kind::real, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 1, 1},
    {"stereoMode", "Stereo Mode", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"revision", "Unit", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 4.0f, 1, 1},
    {"dispMode", "Display", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"lookMode", "Look", Kind::choice, 0.0f, 5.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"bypass", "Bypass", Kind::flag, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"mixLaw", "Mix Law", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"parallelAutoGain", "Parallel Auto Gain", Kind::flag, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"colour", "Colour", Kind::choice, 0.0f, 9.0f, 1.0f, 1.0f, 0.0f, 1, 1},
    {"railMode", "Rail", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1, 1},
    {"deqOrder", "D-EQ Order", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, 1},
};

constexpr int setSize = 47;
constexpr int globalCount = 14;

juce::RangedAudioParameter& parameterAt (ZolvanProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

void expectParameter (juce::RangedAudioParameter& actual, const ExpectedParameter& e, const juce::String& suffix, int hint)
{
    SCOPED_TRACE (std::string (e.id) + suffix.toStdString());
    EXPECT_EQ (actual.getParameterID(), juce::String (e.id) + suffix);
    EXPECT_EQ (actual.getName (100), juce::String (e.name) + suffix);
    EXPECT_EQ (actual.getVersionHint(), hint);

    const auto& range = actual.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, e.start);
    EXPECT_FLOAT_EQ (range.end, e.end);
    EXPECT_FLOAT_EQ (range.interval, e.interval);
    const auto skew = e.skew < 0.0f ? (float) (std::log (0.5) / std::log ((80.0 - 20.0) / (300.0 - 20.0))) : e.skew;
    EXPECT_NEAR (range.skew, skew, 1e-6);
    EXPECT_FALSE (range.symmetricSkew);
    EXPECT_FLOAT_EQ (actual.convertFrom0to1 (actual.getDefaultValue()), e.defaultValue);

    switch (e.kind)
    {
        case Kind::real:
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&actual), nullptr);
            break;
        case Kind::choice:
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&actual), nullptr);
            break;
        case Kind::flag:
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&actual), nullptr);
            break;
    }

    const auto notAutomatable = juce::String (e.id) == "dispMode" || juce::String (e.id) == "lookMode";
    EXPECT_EQ (actual.isAutomatable(), ! notAutomatable);
    EXPECT_FALSE (actual.isMetaParameter());
}
} // namespace

TEST (ParameterLayout, everyParameterInHostOrderWithItsAttributes)
{
    ZolvanProcessor p;
    ASSERT_EQ (p.getParameters().size(), 2 * setSize + globalCount + 1);

    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < setSize; ++i)
            expectParameter (parameterAt (p, set * setSize + i), expectedParameters[i], set == 0 ? "" : "B",
                             set == 0 ? expectedParameters[i].hintA : expectedParameters[i].hintB);
    for (int i = 0; i < globalCount; ++i)
        expectParameter (parameterAt (p, 2 * setSize + i), expectedParameters[setSize + i], "", expectedParameters[setSize + i].hintA);

    auto& meter = parameterAt (p, 108);
    EXPECT_EQ (meter.getParameterID(), "compGrMeter");
    EXPECT_EQ (meter.getName (100), "Comp GR");
    EXPECT_EQ (meter.getLabel(), "dB");
    EXPECT_EQ (meter.getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    EXPECT_FALSE (meter.isAutomatable());
    EXPECT_FLOAT_EQ (meter.getNormalisableRange().end, 40.0f);
    EXPECT_FLOAT_EQ (meter.getNormalisableRange().interval, 0.01f);
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
}

TEST (ParameterLayout, everyChoiceParameterOffersItsTextsInOrder)
{
    // Stored states, presets and host automation hold indices; a text moved to another index
    // silently changes what every one of them means.
    ZolvanProcessor p;
    for (const auto& pinned : test::pinnedChoiceLists())
    {
        EXPECT_EQ ((choiceLists.*pinned.list).joinIntoString (" | "), pinned.texts.joinIntoString (" | ")) << pinned.ids.front();
        for (const auto& id : pinned.ids)
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id)), nullptr) << id << " is no choice";
    }

    // Each set builds its own parameters, so set B's twins are checked as well as set A's.
    for (auto* parameter : p.getParameters())
        if (const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            const auto id = choice->getParameterID();
            const auto* texts = test::pinnedChoicesOf (id);
            ASSERT_NE (texts, nullptr) << id << " offers a list no one pinned";
            EXPECT_EQ (choice->choices.joinIntoString (" | "), texts->joinIntoString (" | ")) << id;
            EXPECT_EQ (test::textsShownToAHost (*choice, texts->size()), texts->joinIntoString (" | ")) << id << " as a host shows it";
        }
}

TEST (ParameterLayout, presetExclusionsAndDefaultsAsStored)
{
    EXPECT_EQ (presetExcludedParameterIds.joinIntoString (","), "stereoMode,dispMode,lookMode,bypass");

    ZolvanProcessor p;
    const std::pair<const char*, float> rawDefaults[]{
        {"ratio", 2.0f},
        {"lowThd", 2.0f},
        {"toneShape", 1.0f},
        {"revision", 4.0f},
        {"railMode", 1.0f},
        {"mix", 100.0f},
        {"threshold", -10.0f},
        {"ratioB", 2.0f},
    };
    for (const auto& [id, value] : rawDefaults)
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (id)->load(), value) << id;
}

TEST (ParameterLayout, rangesSnapAndCentre)
{
    ZolvanProcessor p;
    for (const auto* id : {"scHpf", "scHpfB"})
        EXPECT_NEAR (p.apvts.getParameter (id)->convertFrom0to1 (0.5f), 80.0f, 0.5f) << id;

    auto* makeup = p.apvts.getParameter ("makeup");
    makeup->setValueNotifyingHost (makeup->convertTo0to1 (2.4f));
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("makeup")->load(), 2.0f);

    auto* saturation = p.apvts.getParameter ("saturation");
    saturation->setValueNotifyingHost (saturation->convertTo0to1 (0.1234f));
    EXPECT_NEAR (p.apvts.getRawParameterValue ("saturation")->load(), 0.123f, 1e-6);
}
