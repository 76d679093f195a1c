// The options and stereo-mode menus, built without being shown and walked item by item.
#include "editor/EditorMenus.h"
#include "editor/SetBLinking.h"
#include "support/ProcessorFixture.h"

#include <map>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
struct ItemInfo
{
    juce::String text, path;
    bool enabled = false, ticked = false;
};

/** Every item with an id, keyed by id, with the submenu path it sits under. */
void collect (const juce::PopupMenu& menu, const juce::String& path, std::map<int, ItemInfo>& out, juce::StringArray& topLevel)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (path.isEmpty())
            topLevel.add (item.isSeparator ? juce::String ("-") : item.text);
        if (item.subMenu != nullptr)
            collect (*item.subMenu, path + "/" + item.text, out, topLevel);
        else if (item.itemID != 0)
            out[item.itemID] = {item.text, path, item.isEnabled, item.isTicked};
    }
}

std::map<int, ItemInfo> itemsById (const juce::PopupMenu& menu, juce::StringArray* topLevel = nullptr)
{
    std::map<int, ItemInfo> items;
    juce::StringArray top;
    collect (menu, {}, items, top);
    if (topLevel != nullptr)
        *topLevel = top;
    return items;
}

std::vector<int> tickedIds (const std::map<int, ItemInfo>& items)
{
    std::vector<int> ids;
    for (const auto& [id, info] : items)
        if (info.ticked)
            ids.push_back (id);
    return ids;
}
} // namespace

TEST (EditorMenus, freshInstanceOptionsMenuShapeTicksAndGreyedLines)
{
    auto p = makePrepared();
    juce::StringArray top;
    const auto items = itemsById (buildOptionsMenu (*p, nullptr), &top);

    EXPECT_EQ (top.joinIntoString ("|"), "Zolvan 1.0.0|-|Display|UI scale|-|SC input|D-EQ SC Source|SC Dest|Look (detection)"
                                         "|Detector (FF/FB)|Low THD|-|Mix Law|Rail|Voice|-|Latency: " +
                                             juce::String (p->getLatencySamples()) + " smp");
    EXPECT_FALSE (items.at (1).enabled);
    EXPECT_FALSE (items.at (3).enabled);

    // "Comp Curve", 100%, Internal, Internal for LF, MF and HF, "Feedforward", "Crossfade",
    // "Comp", "Off" (look), "Selective", "24V" and "Off" (voice).
    EXPECT_EQ (tickedIds (items), (std::vector<int>{20, 400, 600, 720, 750, 762, 800, 810, 820, 825, 830, 841, 860}));
    EXPECT_FALSE (items.at (850).ticked);
    EXPECT_EQ (items.at (826).path, "/D-EQ SC Source/MF");
    EXPECT_EQ (items.at (21).text, "External (SC bus)");
    EXPECT_EQ (items.at (475).text, "175%");
    EXPECT_EQ (items.at (603).text, "D-EQ");
}

TEST (EditorMenus, optionsResultsWriteTheirParameters)
{
    struct Case
    {
        int itemId;
        std::vector<std::pair<const char*, float>> expected; // plain values afterwards
        std::vector<const char*> untouched;
    };
    const Case cases[] = {
        {21, {{"scSource", 1.0f}, {"scSourceB", 1.0f}}, {}},
        {602, {{"dispMode", 2.0f}}, {}},
        {751, {{"detTap", 1.0f}, {"detTapB", 1.0f}}, {}},
        {760, {{"lowThd", 0.0f}, {"lowThdB", 0.0f}}, {}},
        {724, {{"lookMode", 4.0f}}, {}},
        {801, {{"mixLaw", 1.0f}}, {}},
        {842, {{"railMode", 2.0f}}, {}},
        {861, {{"voiceMode", 1.0f}}, {}},
        {812, {{"scDest", 2.0f}, {"scDestB", 2.0f}}, {}},
        {821, {{"deqLfScSrc", 1.0f}}, {"deqLfScSrcB"}},
        {826, {{"deqMfScSrc", 1.0f}}, {"deqMfScSrcB"}},
        {831, {{"deqHfScSrc", 1.0f}}, {"deqHfScSrcB"}},
    };

    // The open window keeps set B linked to set A in "Stereo", so there a write of set A alone
    // would reach set B too; in "Dual Mono" the linking stands aside and only the menu's own
    // write of set B gets it there.
    for (const auto mode : {StereoMode::stereo, StereoMode::dualMono})
    {
        SCOPED_TRACE (mode == StereoMode::stereo ? "Stereo" : "Dual Mono");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.itemId);
            auto p = makePrepared();
            setPlain (*p, ids::stereoMode, (float) mode);
            SetBLinking linking (*p);
            EXPECT_EQ (applyOptionsMenuResult (*p, c.itemId), OptionsMenuOutcome::none);
            for (const auto& [id, value] : c.expected)
                EXPECT_FLOAT_EQ (rawValue (*p, id), value) << id;
            for (const auto* id : c.untouched)
                EXPECT_FLOAT_EQ (rawValue (*p, id), 0.0f) << id;
        }
    }
}

TEST (EditorMenus, uiScaleResultsStoreTheScaleAndNothingElse)
{
    auto p = makePrepared();
    juce::MemoryBlock before;
    p->getStateInformation (before);

    EXPECT_EQ (applyOptionsMenuResult (*p, 450), OptionsMenuOutcome::uiScaleChanged);
    EXPECT_EQ (p->uiScale.load(), 150);
    EXPECT_TRUE (itemsById (buildOptionsMenu (*p, nullptr)).at (450).ticked);

    // Every id from 375 to 500 sets the scale to id - 300, a listed step or not; a scale between
    // the steps ticks none of them.
    struct Case
    {
        int itemId, uiScale;
    };
    for (const auto& [itemId, uiScale] : {Case{375, 75}, Case{377, 77}, Case{499, 199}, Case{500, 200}})
    {
        EXPECT_EQ (applyOptionsMenuResult (*p, itemId), OptionsMenuOutcome::uiScaleChanged) << itemId;
        EXPECT_EQ (p->uiScale.load(), uiScale) << itemId;
    }
    applyOptionsMenuResult (*p, 377);
    const auto items = itemsById (buildOptionsMenu (*p, nullptr));
    for (const int step : {375, 400, 425, 450, 475, 500})
        EXPECT_FALSE (items.at (step).ticked) << step;

    // Dismissed, disabled and unknown ids write nothing.
    p->uiScale.store (100);
    for (const int id : {0, 1, 3, 2, 19, 22, 374, 501, 604, 726, 852, 863, 9999})
        EXPECT_EQ (applyOptionsMenuResult (*p, id), OptionsMenuOutcome::none) << id;
    juce::MemoryBlock after;
    p->getStateInformation (after);
    EXPECT_EQ (before, after);
}

TEST (EditorMenus, parallelAutoGainToggles)
{
    auto p = makePrepared();
    applyOptionsMenuResult (*p, 850);
    EXPECT_FLOAT_EQ (rawValue (*p, "parallelAutoGain"), 1.0f);
    EXPECT_TRUE (itemsById (buildOptionsMenu (*p, nullptr)).at (850).ticked);
    applyOptionsMenuResult (*p, 850);
    EXPECT_FLOAT_EQ (rawValue (*p, "parallelAutoGain"), 0.0f);
}

TEST (EditorMenus, stereoModeMenuTicksTheModeInForce)
{
    auto p = makePrepared();
    setPlain (*p, ids::stereoMode, 3.0f);
    const auto items = itemsById (buildStereoModeMenu (*p, nullptr));
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items.at (1).text, "Stereo");
    EXPECT_EQ (items.at (3).text, "Dual Mono");
    EXPECT_EQ (tickedIds (items), std::vector<int>{4});
    for (const auto& [id, info] : items)
        EXPECT_TRUE (info.enabled);
}
