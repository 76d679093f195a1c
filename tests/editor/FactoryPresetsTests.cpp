#include "PresetTestSupport.h"

#include "editor/FactoryPresets.h"

#include <cmath>
#include <map>

namespace zolvan::test
{
namespace
{
    const FactoryPreset* findPreset (const std::vector<FactoryPreset>& presets, const juce::String& name)
    {
        for (const auto& preset : presets)
            if (preset.name == name)
                return &preset;
        return nullptr;
    }
} // namespace

TEST (FactoryPresets, namesAndCategoriesInMenuOrder)
{
    const std::vector<std::pair<const char*, const char*>> expected{
        {"Mix Bus Transparent (E)", "Mix Bus"},
        {"Mix Bus Glue (C)", "Mix Bus"},
        {"Mix Bus Push (A)", "Mix Bus"},
        {"Mix Bus Auto Release (D)", "Mix Bus"},
        {"Mix Bus De-Mud (B)", "Mix Bus"},
        {"Mix Bus Parallel Light (E)", "Mix Bus"},
        {"Mastering Glue (E)", "Mastering"},
        {"Drum Bus Punch (A)", "Drum Bus"},
        {"Drum Bus Slam (A)", "Drum Bus"},
        {"Drum Bus Auto Groove (D)", "Drum Bus"},
        {"Drum Bus Parallel Crush (B)", "Drum Bus"},
        {"Drum Bus Transient Snap (A)", "Drum Bus"},
        {"Master Gentle (E)", "Master"},
        {"Master Transparent Plus (E)", "Master"},
        {"Master Warmth (C)", "Master"},
        {"Master Safety Ceiling (E)", "Master"},
        {"Master RMS Smooth (E)", "Master"},
        {"Unit A Character (A)", "Character"},
        {"Unit B Character (B)", "Character"},
        {"Unit C Character (C)", "Character"},
        {"Unit D Character (D)", "Character"},
        {"Unit E Character (E)", "Character"},
        {"D-EQ De-Boom Bus (C)", "D-EQ + TE"},
        {"D-EQ Air Lift (E)", "D-EQ + TE"},
        {"D-EQ Mid Tame (D)", "D-EQ + TE"},
        {"D-EQ Full Sculpt Post (C)", "D-EQ + TE"},
        {"Transient Punch Up (A)", "D-EQ + TE"},
        {"Transient Sustain Glue (C)", "D-EQ + TE"},
        {"Over Easy Glue (E)", "Creative"},
        {"Negative Ratio Pump (A)", "Creative"},
        {"All Buttons Slam (A)", "Creative"},
        {"SC De-Ess Bus (E)", "Sidechain"},
        {"SC Kick Focus (C)", "Sidechain"},
        {"SC Vocal Presence (E)", "Sidechain"},
    };

    const auto presets = buildFactoryPresets();
    ASSERT_EQ (presets.size(), expected.size());
    juce::StringArray names;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, expected[i].first) << i;
        EXPECT_EQ (presets[i].category, expected[i].second) << i;

        // The letter in the name is the unit the preset selects.
        ASSERT_FALSE (presets[i].values.empty());
        EXPECT_EQ (presets[i].values.front().first, "revision");
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + (int) presets[i].values.front().second));
        EXPECT_TRUE (presets[i].name.endsWith (" (" + letter + ")")) << presets[i].name;
        names.addIfNotAlreadyThere (presets[i].name);
    }
    EXPECT_EQ (names.size(), (int) presets.size()) << "names are unique";
}

TEST (FactoryPresets, everyIdIsAParameterAndEveryValueLiesOnItsGrid)
{
    ZolvanProcessor processor;
    for (const auto& preset : buildFactoryPresets())
    {
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << preset.name << ": " << id;
            EXPECT_FALSE (presetExcludedParameterIds.contains (id)) << preset.name << ": " << id;

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << preset.name << ": " << id;
            EXPECT_LE (value, range.end) << preset.name << ": " << id;
            if (range.interval > 0.0f)
            {
                const auto steps = (double) (value - range.start) / (double) range.interval;
                EXPECT_NEAR (steps, std::round (steps), 1.0e-3) << preset.name << ": " << id << " = " << value;
            }
        }
    }
}

TEST (FactoryPresets, recordsWriteBothSetsUnlessMarked)
{
    const auto presets = buildFactoryPresets();

    const auto* push = findPreset (presets, "Mix Bus Push (A)");
    ASSERT_NE (push, nullptr);
    const FactoryPresetValues expectedPush{
        {"revision", 0.0f},
        {"input", 3.0f},
        {"inputB", 3.0f},
        {"threshold", -20.0f},
        {"thresholdB", -20.0f},
        {"makeup", 2.0f},
        {"makeupB", 2.0f},
        {"attack", 0.55f},
        {"attackB", 0.55f},
        {"release", 0.45f},
        {"releaseB", 0.45f},
        {"ratio", 3.0f},
        {"ratioB", 3.0f},
        {"mix", 100.0f},
        {"mixB", 100.0f},
        {"scHpf", 60.0f},
        {"scHpfB", 60.0f},
        {"saturation", 0.12f},
        {"colour", 1.0f},
    };
    EXPECT_EQ (push->values, expectedPush);

    const auto* kick = findPreset (presets, "SC Kick Focus (C)");
    ASSERT_NE (kick, nullptr);
    const FactoryPresetValues kickTail{{"scEqGain2", 6.0f}, {"scEqGain2B", 6.0f}, {"scEqGain4", -6.0f}, {"scEqGain4B", -6.0f}, {"lowThd", 1.0f}};
    ASSERT_GE (kick->values.size(), kickTail.size());
    EXPECT_EQ (FactoryPresetValues (kick->values.end() - (long) kickTail.size(), kick->values.end()), kickTail);

    const auto* crush = findPreset (presets, "Drum Bus Parallel Crush (B)");
    ASSERT_NE (crush, nullptr);
    const FactoryPresetValues crushTail{{"grLimit", 30.0f}, {"grLimitB", 30.0f}, {"mixLaw", 1.0f}, {"saturation", 0.35f}, {"colour", 6.0f}};
    EXPECT_EQ (FactoryPresetValues (crush->values.end() - (long) crushTail.size(), crush->values.end()), crushTail);

    const auto* groove = findPreset (presets, "Drum Bus Auto Groove (D)");
    ASSERT_NE (groove, nullptr);
    EXPECT_EQ (groove->values.back(), (std::pair<juce::String, float>{"releaseModeB", 2.0f}));
}

TEST (FactoryPresets, halfDecibelMakeupRoundsUpToTheWholeDecibelGrid)
{
    FactoryPresetValues values;
    addCompressorBase (values, 0, -12, 0.5f, 0.3f, 0.3f, 1, 100, 20, 0, 0);
    addCompressorBase (values, 0, -12, 1.5f, 0.3f, 0.3f, 1, 100, 20, 0, 0);
    addCompressorBase (values, 0, -12, 2.0f, 0.3f, 0.3f, 1, 100, 20, 0, 0);

    std::vector<float> makeups;
    for (const auto& [id, value] : values)
        if (id == "makeup")
            makeups.push_back (value);
    EXPECT_EQ (makeups, (std::vector<float>{1.0f, 2.0f, 2.0f}));
}

TEST (FactoryPresets, compressorBaseLeavesDefaultsOutAndSidechainGainsNeedAValue)
{
    FactoryPresetValues values;
    addCompressorBase (values, 1, -10, 0, 0.5f, 0.5f, 2, 100, 20.4f, 0.4f, 0);
    EXPECT_EQ (values.size(), 14u);

    addSidechainEqGain (values, 3, 0.0005f);
    EXPECT_EQ (values.size(), 14u);
    addSidechainEqGain (values, 3, -0.5f);
    EXPECT_EQ (values.back(), (std::pair<juce::String, float>{"scEqGain3B", -0.5f}));
}

class FactoryPresetLoad : public PresetTest
{
protected:
    int factoryIndex (const juce::String& name) const
    {
        const auto index = indexOf (name, false);
        EXPECT_GE (index, 0) << name;
        return index;
    }
};

TEST_F (FactoryPresetLoad, everyPresetGivesItsValuesAndDefaultsElsewhere)
{
    const auto presets = buildFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Start from values no preset uses, so that a missed reset shows.
        setPlain ("threshold", -33.0f);
        setPlain ("toneLfDbB", 4.0f);
        setPlain ("voiceMode", 2.0f);

        manager->loadPreset ((int) i);
        EXPECT_EQ (manager->getCurrentIndex(), (int) i);
        EXPECT_EQ (manager->getCurrentName(), presets[i].name);
        EXPECT_EQ (processor->getPresetName(), presets[i].name);

        std::map<juce::String, float> listed;
        for (const auto& [id, value] : presets[i].values)
            listed[id] = value;

        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();
            if (presetExcludedParameterIds.contains (id) || id == "compGrMeter")
                continue;
            const auto expected = listed.count (id) != 0 ? listed[id] : ranged->convertFrom0to1 (ranged->getDefaultValue());
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected)))
                << presets[i].name << ": " << id;
        }
    }
}

TEST_F (FactoryPresetLoad, dualMonoAndBypassSurviveAndSetAOnlyValuesStayInSetA)
{
    setPlain ("stereoMode", 2.0f); // "Dual Mono"
    setPlain ("bypass", 1.0f);
    setPlain ("lookMode", 3.0f);
    setPlain ("dispMode", 1.0f);
    setPlain ("detModeB", 1.0f);

    manager->loadPreset (factoryIndex ("Master RMS Smooth (E)"));

    EXPECT_EQ (plain ("stereoMode"), 2.0f);
    EXPECT_EQ (plain ("bypass"), 1.0f);
    EXPECT_EQ (plain ("lookMode"), 3.0f);
    EXPECT_EQ (plain ("dispMode"), 1.0f);
    EXPECT_EQ (plain ("detMode"), 1.0f);
    EXPECT_EQ (plain ("detTap"), 1.0f);
    EXPECT_EQ (plain ("detModeB"), 0.0f) << "set B back at \"Peak\"";
    EXPECT_EQ (plain ("detTapB"), 0.0f) << "set B back at \"Feedforward\"";
    EXPECT_EQ (plain ("revision"), 4.0f);
}

TEST_F (FactoryPresetLoad, bothSetsOrDefaultsAsTheRecordSays)
{
    manager->loadPreset (factoryIndex ("Mastering Glue (E)"));
    for (const auto* id : {"detMode", "lowThd"})
    {
        EXPECT_EQ (plain (id), 1.0f) << id;
        EXPECT_EQ (plain (juce::String (id) + "B"), 1.0f) << id;
    }
    EXPECT_EQ (plain ("toneShape"), 0.0f);
    EXPECT_EQ (plain ("toneShapeB"), 0.0f);

    setPlain ("saturation", 0.7f);
    setPlain ("colour", 3.0f);
    manager->loadPreset (factoryIndex ("Mix Bus Transparent (E)"));
    EXPECT_EQ (plain ("scHpf"), 20.0f);
    EXPECT_EQ (plain ("grLimit"), 0.0f);
    EXPECT_EQ (plain ("releaseMode"), 0.0f);
    EXPECT_EQ (plain ("saturation"), 0.0f);
    EXPECT_EQ (plain ("colour"), 0.0f);
    EXPECT_EQ (plain ("makeup"), 1.0f) << "0.5 dB lands on 1 dB";

    manager->loadPreset (factoryIndex ("Over Easy Glue (E)"));
    EXPECT_EQ (plain ("ratio"), 8.0f);
    manager->loadPreset (factoryIndex ("Negative Ratio Pump (A)"));
    EXPECT_EQ (plain ("ratio"), 9.0f);
    manager->loadPreset (factoryIndex ("Mix Bus Auto Release (D)"));
    EXPECT_EQ (plain ("makeup"), 2.0f) << "1.5 dB lands on 2 dB";
}

// The plug-in wrapper learns of every parameter change as a processor listener and
// passes it on to the host; a factory load must reach it for each value it changes.
TEST_F (FactoryPresetLoad, theHostIsToldOfEveryValueALoadChanges)
{
    struct HostStandIn : juce::AudioProcessorListener
    {
        std::map<int, float> lastSeen;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { lastSeen[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    const auto index = factoryIndex ("Master RMS Smooth (E)");
    processor->addListener (&host);
    manager->loadPreset (index);
    processor->removeListener (&host);

    int changed = 0;
    const auto presets = buildFactoryPresets();
    for (const auto& [id, value] : presets[(size_t) index].values)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        if (juce::exactlyEqual (parameter->getValue(), parameter->getDefaultValue()))
            continue;
        ++changed;
        const auto seen = host.lastSeen.find (parameter->getParameterIndex());
        ASSERT_NE (seen, host.lastSeen.end()) << id;
        EXPECT_FLOAT_EQ (seen->second, parameter->getValue()) << id;
    }
    EXPECT_GT (changed, 5);
}
} // namespace zolvan::test
