#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace zolvan
{
/** One compiled-in preset: plain values in each parameter's own units, choice
    parameters by index, applied in order after a reset to the defaults. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};

using FactoryPresetValues = std::vector<std::pair<juce::String, float>>;

/** The 34 factory presets in menu order, built afresh on every call: entries of the
    preset list refer to them by index, so the order is fixed. */
std::vector<FactoryPreset> buildFactoryPresets();

/** Appends (id, value) and then the set-B twin (id + "B", value). */
void addValueToBothSets (FactoryPresetValues& values, const juce::String& id, float value);

/** The compressor settings every preset carries, in both sets. Side-chain high-pass,
    limit and release mode are written only when they differ from their defaults.
    Makeup is stepped in whole decibels; half-decibel values round up, so 0.5 gives 1
    and 1.5 gives 2 whatever the float arithmetic of the range conversion does. */
void addCompressorBase (FactoryPresetValues& values,
                        float input,
                        float threshold,
                        float makeup,
                        float attack,
                        float release,
                        int ratio,
                        float mix,
                        float scHpf,
                        float grLimit,
                        int releaseMode);

/** One side-chain EQ band's gain in both sets, when it is not (nearly) zero. */
void addSidechainEqGain (FactoryPresetValues& values, int band, float gainDb);
} // namespace zolvan
