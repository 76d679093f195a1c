#pragma once

// The choice texts every choice parameter must show, in index order, written out here rather
// than read from the plug-in: a test that turns a text into an index through the plug-in's own
// lists would pass a list text and a stored index that changed together.
#include "processor/Parameters.h"

#include <algorithm>
#include <vector>

namespace zolvan::test
{
/** One shared list: the process-wide list that holds it, the set-A and global IDs whose
    parameters offer it (a set-B twin, the ID with "B" appended, offers its set-A twin's list),
    and its texts by index. */
struct PinnedChoiceList
{
    juce::StringArray ChoiceLists::*list;
    std::vector<juce::String> ids;
    juce::StringArray texts;
};

inline const std::vector<PinnedChoiceList>& pinnedChoiceLists()
{
    static const std::vector<PinnedChoiceList> lists{
        {&ChoiceLists::ratioChoices, {"ratio"}, {"1.3", "1.5", "2", "3", "4", "6", "8", "10", "-0.5", "-1.5", "-2.5"}},
        {&ChoiceLists::stereoModeChoices, {"stereoMode"}, {"Stereo", "Summed S/C", "Dual Mono", "Mid-Side"}},
        {&ChoiceLists::unitChoices, {"revision"}, {"A", "B", "C", "D", "E"}},
        {&ChoiceLists::scSourceChoices, {"scSource", "deqLfScSrc", "deqMfScSrc", "deqHfScSrc"}, {"Internal", "External"}},
        {&ChoiceLists::releaseModeChoices, {"releaseMode"}, {"Manual", "Auto", "Auto 2"}},
        {&ChoiceLists::detTapChoices, {"detTap"}, {"Feedforward", "Feedback"}},
        {&ChoiceLists::lowThdChoices, {"lowThd"}, {"Off", "Blanket", "Selective"}},
        {&ChoiceLists::detModeChoices, {"detMode"}, {"Peak", "RMS"}},
        {&ChoiceLists::dispModeChoices, {"dispMode"}, {"Comp Curve", "GR History", "SC EQ", "D-EQ"}},
        {&ChoiceLists::mixLawChoices, {"mixLaw"}, {"Crossfade", "Parallel"}},
        {&ChoiceLists::colourChoices, {"colour"}, {"Off", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {&ChoiceLists::railModeChoices, {"railMode"}, {"16V", "24V", "60V"}},
        {&ChoiceLists::voiceModeChoices, {"voiceMode"}, {"Off", "Air", "Tape"}},
        {&ChoiceLists::deqSpeedChoices, {"deqLfSpeed", "deqMfSpeed", "deqHfSpeed"}, {"Nominal", "Fast", "Auto"}},
        {&ChoiceLists::deqOrderChoices, {"deqOrder"}, {"Pre", "Post"}},
        {&ChoiceLists::toneShapeChoices, {"toneShape"}, {"Clean", "Focus"}},
        {&ChoiceLists::scDestChoices, {"scDest"}, {"Comp", "D-EQ", "Both"}},
        {&ChoiceLists::lookModeChoices, {"lookMode"}, {"Off", "Behind 5 ms", "Behind 10 ms", "Ahead 5 ms", "Ahead 10 ms", "Ahead 20 ms"}},
    };
    return lists;
}

/** The pinned texts of a choice parameter's ID, set-B twins included; nullptr for any other ID. */
inline const juce::StringArray* pinnedChoicesOf (const juce::String& parameterId)
{
    const auto find = [] (const juce::String& id) -> const juce::StringArray*
    {
        for (const auto& pinned : pinnedChoiceLists())
            if (std::find (pinned.ids.begin(), pinned.ids.end(), id) != pinned.ids.end())
                return &pinned.texts;
        return nullptr;
    };
    if (const auto* texts = find (parameterId))
        return texts;
    return parameterId.endsWith ("B") ? find (parameterId.dropLastCharacters (1)) : nullptr;
}

/** What a VST3 host shows for each of a choice's `count` steps, joined as the lists are compared:
    the host asks for the text at the step's normalised value, index / (count - 1), and the
    parameter's own text function answers, whatever its list holds. */
inline juce::String textsShownToAHost (const juce::AudioProcessorParameter& parameter, int count)
{
    juce::StringArray shown;
    for (int index = 0; index < count; ++index)
        shown.add (parameter.getText ((float) ((double) index / juce::jmax (1, count - 1)), 128));
    return shown.joinIntoString (" | ");
}
} // namespace zolvan::test
