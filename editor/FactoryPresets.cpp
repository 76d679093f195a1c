#include "FactoryPresets.h"

#include <cmath>

namespace zolvan
{
namespace
{
    /** How a further value of a row is written. */
    enum class Scope
    {
        bothSets,
        setAOnly,
        once, // a global parameter: no set-B twin
        sidechainEqBand
    };

    struct FurtherValue
    {
        FurtherValue (const char* parameterId, float plainValue, Scope howWritten = Scope::bothSets, int eqBand = 0) :
            id (parameterId),
            value (plainValue),
            scope (howWritten),
            band (eqBand)
        {
        }

        const char* id;
        float value;
        Scope scope;
        int band; // for Scope::sidechainEqBand
    };

    struct Row
    {
        const char* title;
        const char* category;
        int unit; // "revision": 0 … 4 for "A" … "E"
        float input, threshold, makeup, attack, release;
        int ratio;
        float mix, scHpf, grLimit;
        int releaseMode;
        std::vector<FurtherValue> further;
    };

    // Defaults that addCompressorBase leaves out: scHpf 20, grLimit 0, releaseMode "Manual".
    constexpr float noHpf = 20.0f;
    constexpr float noLimit = 0.0f;
    constexpr int manual = 0;

    constexpr int unitA = 0, unitB = 1, unitC = 2, unitD = 3, unitE = 4;

    // Ratio indices: 0 "1.3", 1 "1.5", 2 "2", 3 "3", 4 "4", 5 "6", 6 "8", 8 "-0.5", 9 "-1.5".
    // Release modes: 1 "Auto", 2 "Auto 2". Colours by their number; "mixLaw" 1 "Parallel";
    // "deqOrder" 1 "Post"; "detMode" 1 "RMS"; "detTap" 1 "Feedback"; "lowThd" 1 "Blanket";
    // "toneShape" 0 "Clean".
    const Row rows[] = {
        {"Mix Bus Transparent", "Mix Bus", unitE, 0, -12, 0.5f, 0.3f, 0.3f, 1, 100, noHpf, noLimit, manual, {}},
        {"Mix Bus Glue", "Mix Bus", unitC, 1, -16, 1, 0.4f, 0.35f, 2, 100, noHpf, noLimit, manual, {}},
        {"Mix Bus Push", "Mix Bus", unitA, 3, -20, 2, 0.55f, 0.45f, 3, 100, 60, noLimit, manual, {{"saturation", 0.12f, Scope::once}, {"colour", 1, Scope::once}}},
        {"Mix Bus Auto Release", "Mix Bus", unitD, 2, -18, 1.5f, 0.45f, 0.5f, 3, 100, noHpf, noLimit, 1, {}},
        {"Mix Bus De-Mud", "Mix Bus", unitB, 2, -16, 1, 0.35f, 0.35f, 2, 100, noHpf, noLimit, manual, {{"deqLfAmt", -35}, {"deqLfFreq", 120}}},
        {"Mix Bus Parallel Light", "Mix Bus", unitE, 2, -26, 0, 0.6f, 0.5f, 4, 20, noHpf, noLimit, manual, {{"mixLaw", 1, Scope::once}}},
        {"Mastering Glue", "Mastering", unitE, 0, -12, 0.5f, 0.024f, 0.388f, 2, 100, 60, noLimit, manual, {{"detMode", 1}, {"lowThd", 1}, {"toneShape", 0}}},
        {"Drum Bus Punch", "Drum Bus", unitA, 4, -14, 1, 0.15f, 0.85f, 4, 100, noHpf, noLimit, manual, {}},
        {"Drum Bus Slam", "Drum Bus", unitA, 8, -22, 3, 0.25f, 0.75f, 5, 100, 50, noLimit, manual, {{"saturation", 0.3f, Scope::once}, {"colour", 5, Scope::once}}},
        {"Drum Bus Auto Groove", "Drum Bus", unitD, 5, -18, 2, 0.2f, 0.5f, 4, 100, noHpf, noLimit, 2, {}},
        {"Drum Bus Parallel Crush", "Drum Bus", unitB, 10, -30, 4, 0.3f, 0.8f, 6, 45, noHpf, 30, manual, {{"mixLaw", 1, Scope::once}, {"saturation", 0.35f, Scope::once}, {"colour", 6, Scope::once}}},
        {"Drum Bus Transient Snap", "Drum Bus", unitA, 2, -16, 0.5f, 0.3f, 0.6f, 3, 100, noHpf, noLimit, manual, {{"transient", 30}}},
        {"Master Gentle", "Master", unitE, 0, -10, 0, 0.25f, 0.3f, 1, 100, noHpf, noLimit, manual, {}},
        {"Master Transparent Plus", "Master", unitE, 1, -12, 0.5f, 0.3f, 0.35f, 2, 100, noHpf, 20, manual, {}},
        {"Master Warmth", "Master", unitC, 2, -14, 1, 0.35f, 0.4f, 2, 100, 40, noLimit, manual, {{"saturation", 0.08f, Scope::once}, {"colour", 2, Scope::once}}},
        {"Master Safety Ceiling", "Master", unitE, 0, -8, 0, 0.3f, 0.3f, 0, 100, noHpf, 55, manual, {}},
        {"Master RMS Smooth", "Master", unitE, 1, -12, 0.5f, 0.3f, 0.4f, 1, 100, noHpf, noLimit, manual, {{"detMode", 1, Scope::setAOnly}, {"detTap", 1, Scope::setAOnly}}},
        {"Unit A Character", "Character", unitA, 5, -16, 2, 0.3f, 0.4f, 4, 100, noHpf, noLimit, manual, {{"saturation", 0.5f, Scope::once}}},
        {"Unit B Character", "Character", unitB, 5, -16, 2, 0.3f, 0.4f, 4, 100, noHpf, noLimit, manual, {{"saturation", 0.5f, Scope::once}}},
        {"Unit C Character", "Character", unitC, 5, -16, 2, 0.3f, 0.4f, 4, 100, noHpf, noLimit, manual, {{"saturation", 0.5f, Scope::once}}},
        {"Unit D Character", "Character", unitD, 5, -16, 2, 0.3f, 0.4f, 4, 100, noHpf, noLimit, manual, {{"saturation", 0.5f, Scope::once}}},
        {"Unit E Character", "Character", unitE, 5, -16, 2, 0.3f, 0.4f, 4, 100, noHpf, noLimit, manual, {{"saturation", 0.5f, Scope::once}}},
        {"D-EQ De-Boom Bus", "D-EQ + TE", unitC, 1, -16, 0.5f, 0.35f, 0.35f, 2, 100, noHpf, noLimit, manual, {{"deqLfAmt", -45}, {"deqLfFreq", 90}}},
        {"D-EQ Air Lift", "D-EQ + TE", unitE, 1, -14, 0.5f, 0.3f, 0.3f, 1, 100, noHpf, noLimit, manual, {{"deqHfAmt", 40}, {"deqHfFreq", 10000}}},
        {"D-EQ Mid Tame", "D-EQ + TE", unitD, 2, -18, 1, 0.4f, 0.4f, 3, 100, noHpf, noLimit, manual, {{"deqMfAmt", -55}, {"deqMfFreq", 2500}}},
        {"D-EQ Full Sculpt Post", "D-EQ + TE", unitC, 2, -16, 1, 0.4f, 0.4f, 2, 100, noHpf, noLimit, manual, {{"deqLfAmt", -25}, {"deqLfFreq", 100}, {"deqMfAmt", -20}, {"deqMfFreq", 2000}, {"deqHfAmt", 25}, {"deqHfFreq", 9000}, {"deqOrder", 1, Scope::once}}},
        {"Transient Punch Up", "D-EQ + TE", unitA, 1, -12, 0, 0.3f, 0.3f, 2, 100, noHpf, noLimit, manual, {{"transient", 35}}},
        {"Transient Sustain Glue", "D-EQ + TE", unitC, 1, -12, 0, 0.3f, 0.3f, 2, 100, noHpf, noLimit, manual, {{"transient", -55}}},
        {"Over Easy Glue", "Creative", unitE, 1, -12, 0.5f, 0.4f, 0.4f, 8, 100, noHpf, noLimit, manual, {}},
        {"Negative Ratio Pump", "Creative", unitA, 2, -16, 1, 0.5f, 0.7f, 9, 100, noHpf, noLimit, manual, {{"saturation", 0.15f, Scope::once}}},
        {"All Buttons Slam", "Creative", unitA, 14, -26, 4, 0.9f, 0.9f, 6, 100, noHpf, 20, manual, {{"saturation", 0.6f, Scope::once}, {"colour", 8, Scope::once}, {"transient", 40}}},
        {"SC De-Ess Bus", "Sidechain", unitE, 3, -18, 1, 0.6f, 0.5f, 2, 100, noHpf, noLimit, manual, {{"scEqGain", 9, Scope::sidechainEqBand, 4}}},
        {"SC Kick Focus", "Sidechain", unitC, 2, -16, 0.5f, 0.35f, 0.45f, 2, 100, noHpf, noLimit, manual, {{"scEqGain", 6, Scope::sidechainEqBand, 2}, {"scEqGain", -6, Scope::sidechainEqBand, 4}, {"lowThd", 1, Scope::setAOnly}}},
        {"SC Vocal Presence", "Sidechain", unitE, 2, -14, 0.5f, 0.4f, 0.4f, 1, 100, noHpf, noLimit, manual, {{"scEqGain", 7, Scope::sidechainEqBand, 3}}},
    };

    const char* const unitLetters[] = {"A", "B", "C", "D", "E"};
} // namespace

void addValueToBothSets (FactoryPresetValues& values, const juce::String& id, float value)
{
    values.emplace_back (id, value);
    values.emplace_back (id + "B", value);
}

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
                        int releaseMode)
{
    addValueToBothSets (values, "input", input);
    addValueToBothSets (values, "threshold", threshold);
    // "makeup" moves in 1 dB steps. A half step would land on the step above anyway, where the
    // parameter snaps it, but the host would be sent the half step's normalised value; rounded
    // here, what the host is sent is what the parameter holds.
    addValueToBothSets (values, "makeup", std::floor (makeup + 0.5f));
    addValueToBothSets (values, "attack", attack);
    addValueToBothSets (values, "release", release);
    addValueToBothSets (values, "ratio", (float) ratio);
    addValueToBothSets (values, "mix", mix);
    if (scHpf > 20.5f)
        addValueToBothSets (values, "scHpf", scHpf);
    if (grLimit > 0.5f)
        addValueToBothSets (values, "grLimit", grLimit);
    if (releaseMode != 0)
        addValueToBothSets (values, "releaseMode", (float) releaseMode);
}

void addSidechainEqGain (FactoryPresetValues& values, int band, float gainDb)
{
    if (std::abs (gainDb) > 0.001f)
        addValueToBothSets (values, "scEqGain" + juce::String (band), gainDb);
}

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    presets.reserve (std::size (rows));

    for (const auto& row : rows)
    {
        FactoryPreset preset;
        preset.name = juce::String (row.title) + " (" + unitLetters[row.unit] + ")";
        preset.category = row.category;

        auto& values = preset.values;
        values.emplace_back ("revision", (float) row.unit);
        addCompressorBase (values, row.input, row.threshold, row.makeup, row.attack, row.release, row.ratio, row.mix, row.scHpf, row.grLimit, row.releaseMode);

        for (const auto& further : row.further)
        {
            switch (further.scope)
            {
                case Scope::bothSets:
                    addValueToBothSets (values, further.id, further.value);
                    break;
                case Scope::setAOnly:
                case Scope::once:
                    values.emplace_back (further.id, further.value);
                    break;
                case Scope::sidechainEqBand:
                    addSidechainEqGain (values, further.band, further.value);
                    break;
            }
        }

        presets.push_back (std::move (preset));
    }
    return presets;
}
} // namespace zolvan
