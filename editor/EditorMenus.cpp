#include "EditorMenus.h"

#include "../processor/ZolvanProcessor.h"

namespace zolvan
{
namespace
{
    constexpr int versionItem = 1;
    constexpr int latencyItem = 3;
    constexpr int scInputFirst = 20;
    constexpr int uiScaleOffset = 300;
    constexpr int dispModeFirst = 600;
    constexpr int lookModeFirst = 720;
    constexpr int detTapFirst = 750;
    constexpr int lowThdFirst = 760;
    constexpr int mixLawFirst = 800;
    constexpr int scDestFirst = 810;
    constexpr int deqLfScSrcFirst = 820;
    constexpr int deqMfScSrcFirst = 825;
    constexpr int deqHfScSrcFirst = 830;
    constexpr int railModeFirst = 840;
    constexpr int parallelAutoGainItem = 850;
    constexpr int voiceModeFirst = 860;
    constexpr int maxUiScale = 200;

    float plainValue (ZolvanProcessor& p, const juce::String& id)
    {
        if (auto* raw = p.apvts.getRawParameterValue (id))
            return raw->load();
        return 0.0f;
    }

    /** A choice's index as the menu reads it: plain value plus 0.5, truncated. */
    int choiceIndex (ZolvanProcessor& p, const juce::String& id)
    {
        return static_cast<int> (plainValue (p, id) + 0.5f);
    }

    /** A single write from a menu: snapped to the range, host notified, no gesture. */
    void writePlain (ZolvanProcessor& p, const juce::String& id, float value)
    {
        if (auto* parameter = p.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::PopupMenu makeMenu (juce::LookAndFeel* lookAndFeel)
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (lookAndFeel);
        return menu;
    }

    /** One item per choice text, ids first, first + 1, …, ticked by the parameter's index. */
    juce::PopupMenu makeChoiceMenu (ZolvanProcessor& p, juce::LookAndFeel* lookAndFeel, const juce::StringArray& texts, int firstId, const juce::String& id)
    {
        auto menu = makeMenu (lookAndFeel);
        const auto current = choiceIndex (p, id);
        for (int i = 0; i < texts.size(); ++i)
            menu.addItem (firstId + i, texts[i], true, i == current);
        return menu;
    }

    bool inRange (int id, int first, int last) { return id >= first && id <= last; }
} // namespace

juce::PopupMenu buildOptionsMenu (ZolvanProcessor& p, juce::LookAndFeel* lookAndFeel)
{
    const auto& lists = choiceLists;

    auto uiScaleMenu = makeMenu (lookAndFeel);
    for (const int scale : {75, 100, 125, 150, 175, 200})
        uiScaleMenu.addItem (scale + uiScaleOffset, juce::String (scale) + "%", true, p.uiScale.load() == scale);

    auto displayMenu = makeChoiceMenu (p, lookAndFeel, {"Comp Curve", "GR History", "SC EQ", "D-EQ"}, dispModeFirst, ids::dispMode);

    auto mixLawMenu = makeChoiceMenu (p, lookAndFeel, lists.mixLawChoices, mixLawFirst, ids::mixLaw);
    mixLawMenu.addSeparator();
    mixLawMenu.addItem (parallelAutoGainItem, "Parallel Auto Gain", true, plainValue (p, ids::parallelAutoGain) > 0.5f);

    auto railMenu = makeChoiceMenu (p, lookAndFeel, lists.railModeChoices, railModeFirst, ids::railMode);
    auto voiceMenu = makeChoiceMenu (p, lookAndFeel, lists.voiceModeChoices, voiceModeFirst, ids::voiceMode);

    auto scInputMenu = makeMenu (lookAndFeel);
    const auto external = plainValue (p, "scSource") > 0.5f;
    scInputMenu.addItem (scInputFirst, "Internal", true, ! external);
    scInputMenu.addItem (scInputFirst + 1, "External (SC bus)", true, external);

    auto deqScSourceMenu = makeMenu (lookAndFeel);
    deqScSourceMenu.addSubMenu ("LF", makeChoiceMenu (p, lookAndFeel, lists.scSourceChoices, deqLfScSrcFirst, "deqLfScSrc"));
    deqScSourceMenu.addSubMenu ("MF", makeChoiceMenu (p, lookAndFeel, lists.scSourceChoices, deqMfScSrcFirst, "deqMfScSrc"));
    deqScSourceMenu.addSubMenu ("HF", makeChoiceMenu (p, lookAndFeel, lists.scSourceChoices, deqHfScSrcFirst, "deqHfScSrc"));

    auto scDestMenu = makeChoiceMenu (p, lookAndFeel, lists.scDestChoices, scDestFirst, "scDest");
    auto lookMenu = makeChoiceMenu (p, lookAndFeel, lists.lookModeChoices, lookModeFirst, ids::lookMode);
    auto detTapMenu = makeChoiceMenu (p, lookAndFeel, lists.detTapChoices, detTapFirst, "detTap");
    auto lowThdMenu = makeChoiceMenu (p, lookAndFeel, lists.lowThdChoices, lowThdFirst, "lowThd");

    auto menu = makeMenu (lookAndFeel);
    menu.addItem (versionItem, p.getName() + " " + JucePlugin_VersionString, false, false);
    menu.addSeparator();
    menu.addSubMenu ("Display", displayMenu);
    menu.addSubMenu ("UI scale", uiScaleMenu);
    menu.addSeparator();
    menu.addSubMenu ("SC input", scInputMenu);
    menu.addSubMenu ("D-EQ SC Source", deqScSourceMenu);
    menu.addSubMenu ("SC Dest", scDestMenu);
    menu.addSubMenu ("Look (detection)", lookMenu);
    menu.addSubMenu ("Detector (FF/FB)", detTapMenu);
    menu.addSubMenu ("Low THD", lowThdMenu);
    menu.addSeparator();
    menu.addSubMenu ("Mix Law", mixLawMenu);
    menu.addSubMenu ("Rail", railMenu);
    menu.addSubMenu ("Voice", voiceMenu);
    menu.addSeparator();
    menu.addItem (latencyItem, "Latency: " + juce::String (p.getLatencySamples()) + " smp", false, false);
    return menu;
}

OptionsMenuOutcome applyOptionsMenuResult (ZolvanProcessor& p, int itemId)
{
    if (inRange (itemId, scInputFirst, scInputFirst + 1))
        setChoiceOnBothSets (p, "scSource", (float) (itemId - scInputFirst));
    else if (inRange (itemId, 75 + uiScaleOffset, maxUiScale + uiScaleOffset))
    {
        // The host is not told: the scale travels with the next state blob.
        p.uiScale.store (juce::jmin (itemId - uiScaleOffset, maxUiScale));
        return OptionsMenuOutcome::uiScaleChanged;
    }
    else if (inRange (itemId, dispModeFirst, dispModeFirst + 3))
        writePlain (p, ids::dispMode, (float) (itemId - dispModeFirst));
    else if (inRange (itemId, detTapFirst, detTapFirst + 1))
        setChoiceOnBothSets (p, "detTap", (float) (itemId - detTapFirst));
    else if (inRange (itemId, lowThdFirst, lowThdFirst + 2))
        setChoiceOnBothSets (p, "lowThd", (float) (itemId - lowThdFirst));
    else if (inRange (itemId, lookModeFirst, lookModeFirst + 5))
        writePlain (p, ids::lookMode, (float) (itemId - lookModeFirst));
    else if (inRange (itemId, mixLawFirst, mixLawFirst + 1))
        writePlain (p, ids::mixLaw, (float) (itemId - mixLawFirst));
    else if (itemId == parallelAutoGainItem)
        writePlain (p, ids::parallelAutoGain, plainValue (p, ids::parallelAutoGain) > 0.5f ? 0.0f : 1.0f);
    else if (inRange (itemId, railModeFirst, railModeFirst + 2))
        writePlain (p, ids::railMode, (float) (itemId - railModeFirst));
    else if (inRange (itemId, voiceModeFirst, voiceModeFirst + 2))
        writePlain (p, ids::voiceMode, (float) (itemId - voiceModeFirst));
    else if (inRange (itemId, scDestFirst, scDestFirst + 2))
        setChoiceOnBothSets (p, "scDest", (float) (itemId - scDestFirst));
    // The band side-chain sources are per set: the menu reads and writes set A only.
    else if (inRange (itemId, deqLfScSrcFirst, deqLfScSrcFirst + 1))
        writePlain (p, "deqLfScSrc", (float) (itemId - deqLfScSrcFirst));
    else if (inRange (itemId, deqMfScSrcFirst, deqMfScSrcFirst + 1))
        writePlain (p, "deqMfScSrc", (float) (itemId - deqMfScSrcFirst));
    else if (inRange (itemId, deqHfScSrcFirst, deqHfScSrcFirst + 1))
        writePlain (p, "deqHfScSrc", (float) (itemId - deqHfScSrcFirst));

    return OptionsMenuOutcome::none;
}

juce::PopupMenu buildStereoModeMenu (ZolvanProcessor& p, juce::LookAndFeel* lookAndFeel)
{
    return makeChoiceMenu (p, lookAndFeel, choiceLists.stereoModeChoices, 1, ids::stereoMode);
}

void setChoiceOnBothSets (ZolvanProcessor& p, const juce::String& id, float index)
{
    for (const auto& suffix : {juce::String(), juce::String ("B")})
    {
        if (auto* parameter = p.apvts.getParameter (id + suffix))
        {
            const auto& range = parameter->getNormalisableRange();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (index)));
        }
    }
}
} // namespace zolvan
