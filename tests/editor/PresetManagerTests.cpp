#include "PresetTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zolvan::test
{
namespace
{
    struct MenuItem
    {
        juce::String text;
        int id;
        bool enabled, ticked, separator;
        std::vector<MenuItem> submenu;
    };

    std::vector<MenuItem> walk (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator, item.subMenu != nullptr ? walk (*item.subMenu) : std::vector<MenuItem>{}});
        }
        return items;
    }

    /** The id of the item of that text anywhere in the menu, or 0. */
    int findId (const std::vector<MenuItem>& items, const juce::String& text)
    {
        for (const auto& item : items)
        {
            if (item.submenu.empty() && item.text == text)
                return item.id;
            if (const auto id = findId (item.submenu, text); id != 0)
                return id;
        }
        return 0;
    }

    const MenuItem* findTicked (const std::vector<MenuItem>& items)
    {
        for (const auto& item : items)
        {
            if (item.ticked)
                return &item;
            if (const auto* found = findTicked (item.submenu))
                return found;
        }
        return nullptr;
    }
} // namespace

using PresetManagerTest = PresetTest;

TEST_F (PresetManagerTest, startsAtInitOrAtTheNameTheStateHolds)
{
    EXPECT_EQ (manager->getCurrentName(), "Init");
    EXPECT_EQ (manager->getCurrentIndex(), -1);
    EXPECT_EQ (manager->getPresets().size(), 34u);

    processor->setPresetName ("Drum Bus Slam (A)");
    PresetManager reopened (processor->apvts, *processor);
    EXPECT_EQ (reopened.getCurrentName(), "Drum Bus Slam (A)");
    EXPECT_EQ (reopened.getCurrentIndex(), 8);
}

TEST_F (PresetManagerTest, saveChangeLoadRoundTripKeepsTheExcludedParameters)
{
    setPlain ("threshold", -27.5f);
    setPlain ("makeup", 6.0f);
    setPlain ("ratioB", 7.0f);
    setPlain ("revision", 1.0f);
    setPlain ("scEqFreq3", 2500.0f);
    setPlain ("stereoMode", 3.0f);
    setPlain ("bypass", 1.0f);
    ASSERT_TRUE (manager->savePreset ("Round"));
    EXPECT_EQ (manager->getCurrentName(), "Round");
    EXPECT_TRUE (manager->isCurrentPresetUser());

    manager->loadPreset (0);
    setPlain ("threshold", -3.0f);
    setPlain ("stereoMode", 1.0f);
    setPlain ("bypass", 0.0f);
    setPlain ("lookMode", 4.0f);
    const auto generation = processor->stateGeneration.load();

    manager->loadPreset (indexOf ("Round", true));
    EXPECT_FLOAT_EQ (plain ("threshold"), -27.5f);
    EXPECT_EQ (plain ("makeup"), 6.0f);
    EXPECT_EQ (plain ("ratioB"), 7.0f);
    EXPECT_EQ (plain ("revision"), 1.0f);
    EXPECT_EQ (plain ("scEqFreq3"), 2500.0f);
    EXPECT_EQ (plain ("stereoMode"), 1.0f) << "kept, whatever the file says";
    EXPECT_EQ (plain ("bypass"), 0.0f);
    EXPECT_EQ (plain ("lookMode"), 4.0f);
    EXPECT_EQ (processor->stateGeneration.load(), generation + 1) << "through the processor's own loader";
    EXPECT_EQ (manager->getCurrentName(), "Round");
    EXPECT_EQ (processor->getPresetName(), "Round");
}

TEST_F (PresetManagerTest, theLoadedTreeGoesToTheOwnersCallback)
{
    ASSERT_TRUE (manager->savePreset ("Routed"));
    setPlain ("stereoMode", 2.0f);
    juce::ValueTree seen;
    manager->onStateLoaded = [&] (juce::ValueTree& tree)
    {
        seen = tree.createCopy();
        processor->applyLoadedState (tree);
    };
    manager->loadPreset (indexOf ("Routed", true));
    ASSERT_TRUE (seen.isValid());
    EXPECT_EQ ((float) seen.getChildWithProperty ("id", "stereoMode")["value"], 2.0f);
    EXPECT_FALSE (seen.hasProperty ("ruvexPresetName"));
    EXPECT_EQ (seen["ruvexProduct"].toString(), "Zolvan");
}

TEST_F (PresetManagerTest, refusedFilesChangeNothingAndAreLogged)
{
    const auto nested = [] (int depth)
    {
        juce::String text = "<PARAMETERS>";
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        return text + "</PARAMETERS>";
    };
    const auto good = [] (const juce::String& rootAttributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS" + rootAttributes + ">\r\n  <PARAM id=\"threshold\" value=\"-5\"/>\r\n</PARAMETERS>\r\n";
    };

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String expectedLine; // {name} is replaced by the entry's name
    };
    const juce::String unsafe = "PresetManager: rejected \"{name}\" -- Preset file rejected: malformed or unsafe content.";
    const std::vector<Case> cases{
        {"too big", good ("") + juce::String::repeatedString (" ", 1048577), unsafe},
        {"too deep", nested (65), unsafe},
        {"wrong root", "<PRESET><PARAM id=\"threshold\" value=\"-5\"/></PRESET>", "PresetManager: rejected \"{name}\" -- unexpected root element \"PRESET\""},
        {"root in other case", "<parameters><PARAM id=\"threshold\" value=\"-5\"/></parameters>", "PresetManager: rejected \"{name}\" -- unexpected root element \"parameters\""},
        {"other product", good (" ruvexProduct=\"Olvar\""), "PresetManager: rejected \"{name}\" -- saved by \"Olvar\", not \"Zolvan\""},
        {"malformed", "<PARAMETERS><PARAM id=\"threshold\" value=\"-5\"/>", unsafe},
        {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><PARAMETERS/>", unsafe},
        {"empty", "", "PresetManager: \"{name}\" is empty or unreadable"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = juce::String ("Case ") + c.what;
        writeUserFile (name + ".zolvanpreset", c.text);
        manager->loadPreset (0);
        setPlain ("threshold", -22.0f);
        setPlain ("makeupB", 3.0f);
        const auto before = allValues();
        const auto generation = processor->stateGeneration.load();

        CapturingLogger logger;
        manager->loadPreset (indexOf (name, true));
        EXPECT_EQ (allValues(), before);
        EXPECT_EQ (processor->stateGeneration.load(), generation);
        ASSERT_EQ (logger.lines.size(), 1);
        EXPECT_EQ (logger.lines[0], c.expectedLine.replace ("{name}", name));
        EXPECT_EQ (manager->getCurrentIndex(), 0) << "the selection stays";
        EXPECT_EQ (manager->getCurrentName(), manager->getPresets()[0].name);
        EXPECT_EQ (processor->getPresetName(), manager->getPresets()[0].name);
    }

    // A listed file removed behind the list's back.
    writeUserFile ("Gone.zolvanpreset", good (""));
    const auto gone = indexOf ("Gone", true);
    presetFile ("Gone").deleteFile();
    const auto before = allValues();
    CapturingLogger logger;
    manager->loadPreset (gone);
    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (logger.lines, juce::StringArray ("PresetManager: \"Gone\" is empty or unreadable"));
    EXPECT_EQ (manager->getCurrentIndex(), 0);
}

TEST_F (PresetManagerTest, aFileWithoutProductOrWithNonFiniteValuesStillLoads)
{
    writeUserFile ("Bare.zolvanpreset",
                   "<PARAMETERS ruvexProduct=\"\"><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"makeup\" value=\"inf\"/>"
                   "<PARAM id=\"ratio\" value=\"5\"/><PARAM id=\"stereoMode\" value=\"3\"/></PARAMETERS>");
    setPlain ("threshold", -30.0f);
    setPlain ("makeup", 7.0f);

    manager->loadPreset (indexOf ("Bare", true));
    EXPECT_EQ (manager->getCurrentName(), "Bare");
    EXPECT_EQ (plain ("ratio"), 5.0f);
    EXPECT_EQ (plain ("threshold"), -10.0f) << "the default, not the value before";
    EXPECT_EQ (plain ("makeup"), 0.0f);
    EXPECT_EQ (plain ("stereoMode"), 0.0f);
}

TEST_F (PresetManagerTest, saveRenameAndDeleteActOnTheEntrysOwnFile)
{
    ASSERT_TRUE (manager->savePreset ("Source"));
    ASSERT_TRUE (presetFile ("Source").copyFileTo (presetFile ("Kick #2")));
    ASSERT_TRUE (presetFile ("Source").copyFileTo (presetFolder().getChildFile (".zolvanpreset")));
    manager->refreshPresetList();

    for (const auto* name : {"Kick #2", ".zolvanpreset"})
    {
        SCOPED_TRACE (name);
        const auto file = juce::String (name) == ".zolvanpreset" ? presetFolder().getChildFile (name) : presetFile (name);
        manager->loadPreset (indexOf (name, true));
        ASSERT_EQ (manager->getCurrentName(), name);
        ASSERT_TRUE (manager->isCurrentPresetUser());

        setPlain ("threshold", -31.0f);
        manager->handlePresetMenuResult (PresetManager::saveCommand);
        EXPECT_TRUE (file.loadFileAsString().contains ("value=\"-31"));
        EXPECT_EQ (manager->getCurrentName(), name);
        EXPECT_TRUE (manager->isCurrentPresetUser());
    }
    EXPECT_FALSE (presetFile ("Kick 2").exists());

    EXPECT_TRUE (manager->deletePreset());
    EXPECT_FALSE (presetFolder().getChildFile (".zolvanpreset").exists());
    EXPECT_EQ (manager->getCurrentName(), "");
    EXPECT_EQ (manager->getCurrentIndex(), -1);
    EXPECT_EQ (processor->getPresetName(), "");
    EXPECT_FALSE (manager->isCurrentPresetUser());
    EXPECT_FALSE (manager->deletePreset()) << "nothing current to delete";

    manager->loadPreset (indexOf ("Kick #2", true));
    ASSERT_TRUE (manager->renamePreset ("Kick Three"));
    EXPECT_FALSE (presetFile ("Kick #2").exists());
    EXPECT_TRUE (presetFile ("Kick Three").existsAsFile());
    EXPECT_EQ (manager->getCurrentName(), "Kick Three");
    EXPECT_TRUE (manager->isCurrentPresetUser());
}

TEST_F (PresetManagerTest, renameReplacesOnlyOnceTheMoveIsCertain)
{
    setPlain ("threshold", -11.0f);
    ASSERT_TRUE (manager->savePreset ("A"));
    setPlain ("threshold", -12.0f);
    ASSERT_TRUE (manager->savePreset ("B"));
    const auto bBytes = presetFile ("B").loadFileAsString();

    // Letter case alone is no rename.
    EXPECT_FALSE (manager->renamePreset ("b"));
    EXPECT_TRUE (presetFile ("B").existsAsFile());

    // The current preset was removed outside the plug-in: B must survive.
    manager->loadPreset (indexOf ("A", true));
    ASSERT_TRUE (presetFile ("A").deleteFile());
    CapturingLogger logger;
    EXPECT_FALSE (manager->renamePreset ("B"));
    EXPECT_EQ (presetFile ("B").loadFileAsString(), bBytes);
    EXPECT_EQ (logger.lines.size(), 1);
    EXPECT_EQ (manager->getCurrentName(), "A");

    // Onto an existing preset: it is replaced by the renamed one.
    setPlain ("threshold", -13.0f);
    ASSERT_TRUE (manager->savePreset ("C"));
    const auto cBytes = presetFile ("C").loadFileAsString();
    ASSERT_TRUE (manager->renamePreset ("B"));
    EXPECT_EQ (presetFile ("B").loadFileAsString(), cBytes);
    EXPECT_FALSE (presetFile ("C").exists());
    EXPECT_EQ (manager->getCurrentName(), "B");

    EXPECT_FALSE (manager->renamePreset ("  /#  ")) << "no legal name";
    EXPECT_TRUE (presetFile ("B").existsAsFile());
}

TEST_F (PresetManagerTest, aUserPresetWithAFactoryNameStaysUsable)
{
    manager->loadPreset (1);
    ASSERT_EQ (manager->getCurrentName(), "Mix Bus Glue (C)");
    ASSERT_TRUE (manager->savePreset (manager->getCurrentName()));
    EXPECT_TRUE (manager->isCurrentPresetUser());
    EXPECT_EQ (manager->getCurrentIndex(), indexOf ("Mix Bus Glue (C)", true));

    manager->refreshPresetList();
    manager->buildPresetMenu();
    EXPECT_TRUE (manager->isCurrentPresetUser()) << "a refresh keeps the entry";

    EXPECT_TRUE (manager->renamePreset ("Glue Mine"));
    EXPECT_EQ (manager->getCurrentName(), "Glue Mine");
    ASSERT_TRUE (manager->savePreset ("Mix Bus Glue (C)"));
    EXPECT_TRUE (manager->deletePreset());
    EXPECT_FALSE (presetFile ("Mix Bus Glue (C)").exists());
}

TEST_F (PresetManagerTest, userListIsSortedByNameAndSkipsTheWritersTemporaries)
{
    for (const auto* name : {"zeta", "Alpha", "beta", ".Alpha_temp1f2e3d4c"})
        writeUserFile (juce::String (name) + ".zolvanpreset", "<PARAMETERS/>");

    juce::StringArray names;
    for (const auto& entry : manager->getPresets())
        if (entry.isUser)
            names.add (entry.name);
    EXPECT_EQ (names, juce::StringArray ("Alpha", "beta", "zeta"));
}

TEST_F (PresetManagerTest, menuShapeWithoutUserPresets)
{
    const auto items = walk (manager->buildPresetMenu());
    const std::vector<std::pair<const char*, int>> categories{
        {"Mix Bus", 6}, {"Mastering", 1}, {"Drum Bus", 5}, {"Master", 5}, {"Character", 5}, {"D-EQ + TE", 6}, {"Creative", 3}, {"Sidechain", 3}};

    ASSERT_EQ (items.size(), categories.size() + 7);
    int nextId = 1;
    for (size_t c = 0; c < categories.size(); ++c)
    {
        EXPECT_EQ (items[c].text, categories[c].first);
        EXPECT_TRUE (items[c].enabled);
        ASSERT_EQ ((int) items[c].submenu.size(), categories[c].second);
        for (const auto& item : items[c].submenu)
        {
            EXPECT_EQ (item.id, nextId);
            EXPECT_EQ (item.text, manager->getPresets()[(size_t) nextId - 1].name);
            EXPECT_FALSE (item.ticked) << "\"Init\" is no entry";
            ++nextId;
        }
    }
    EXPECT_EQ (nextId, 35);

    const auto* commands = &items[categories.size()];
    EXPECT_TRUE (commands[0].separator);
    const std::vector<std::tuple<int, const char*, bool>> expected{
        {9001, "Save", false}, {9002, "Save As...", true}, {9003, "Rename...", false}, {9004, "Delete", false}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (commands[i + 1].id, std::get<0> (expected[i]));
        EXPECT_EQ (commands[i + 1].text, std::get<1> (expected[i]));
        EXPECT_EQ (commands[i + 1].enabled, std::get<2> (expected[i]));
    }
    EXPECT_TRUE (commands[5].separator);
    EXPECT_EQ (commands[6].id, 9005);
    EXPECT_EQ (commands[6].text, "Reset to Init");
    EXPECT_TRUE (commands[6].enabled);
}

TEST_F (PresetManagerTest, menuWithUserPresetsTicksAndEnablesForTheCurrentOne)
{
    ASSERT_TRUE (manager->savePreset ("Mine B"));
    ASSERT_TRUE (manager->savePreset ("Mine A"));

    const auto items = walk (manager->buildPresetMenu());
    ASSERT_EQ (items[8].text, "User");
    ASSERT_EQ (items[8].submenu.size(), 2u);
    EXPECT_EQ (items[8].submenu[0].text, "Mine A");
    EXPECT_EQ (items[8].submenu[0].id, 35);
    EXPECT_EQ (items[8].submenu[1].id, 36);
    const auto* ticked = findTicked (items);
    ASSERT_NE (ticked, nullptr);
    EXPECT_EQ (ticked->text, "Mine A");
    for (const auto id : {9001, 9003, 9004})
    {
        const auto command = std::find_if (items.begin(), items.end(), [id] (const MenuItem& item)
                                           { return item.id == id; });
        ASSERT_NE (command, items.end()) << id << " is not on the menu";
        EXPECT_TRUE (command->enabled) << id;
    }
}

TEST_F (PresetManagerTest, menuResultsDispatch)
{
    int saveAs = 0, rename = 0, remove = 0;
    manager->onSaveAsRequested = [&]
    { ++saveAs; };
    manager->onRenameRequested = [&]
    { ++rename; };
    manager->onDeleteRequested = [&]
    { ++remove; };

    auto items = walk (manager->buildPresetMenu());
    manager->handlePresetMenuResult (findId (items, "Drum Bus Slam (A)"));
    EXPECT_EQ (manager->getCurrentName(), "Drum Bus Slam (A)");
    EXPECT_EQ (plain ("input"), 8.0f);

    // On a factory preset "Save" asks for a name; rename and delete do nothing.
    manager->handlePresetMenuResult (PresetManager::saveCommand);
    manager->handlePresetMenuResult (PresetManager::saveAsCommand);
    manager->handlePresetMenuResult (PresetManager::renameCommand);
    manager->handlePresetMenuResult (PresetManager::deleteCommand);
    EXPECT_EQ (saveAs, 2);
    EXPECT_EQ (rename + remove, 0);

    // Dismissed, or an id nobody recorded: nothing.
    const auto before = allValues();
    manager->handlePresetMenuResult (0);
    manager->handlePresetMenuResult (777);
    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (manager->getCurrentName(), "Drum Bus Slam (A)");

    ASSERT_TRUE (manager->savePreset ("Mine"));
    manager->handlePresetMenuResult (PresetManager::renameCommand);
    manager->handlePresetMenuResult (PresetManager::deleteCommand);
    EXPECT_EQ (rename, 1);
    EXPECT_EQ (remove, 1);

    juce::StringArray shown;
    manager->onPresetNameChanged = [&] (const juce::String& name)
    { shown.add (name); };
    setPlain ("stereoMode", 3.0f);
    manager->handlePresetMenuResult (PresetManager::resetToInitCommand);
    EXPECT_EQ (manager->getCurrentName(), "Init");
    EXPECT_EQ (manager->getCurrentIndex(), 0);
    EXPECT_EQ (processor->getPresetName(), "Init");
    EXPECT_EQ (shown, juce::StringArray ("Init"));
    EXPECT_EQ (plain ("input"), 0.0f);
    EXPECT_EQ (plain ("stereoMode"), 3.0f);
}

TEST_F (PresetManagerTest, aMenuResultAfterTheManagerIsGoneDoesNothing)
{
    auto callback = manager->makeMenuResultCallback();
    manager->buildPresetMenu();
    manager.reset();
    const auto before = allValues();
    callback (3);
    callback (PresetManager::resetToInitCommand);
    EXPECT_EQ (allValues(), before);
}

TEST_F (PresetManagerTest, thePresetNameTravelsWithTheState)
{
    manager->loadPreset (4);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    ZolvanProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getPresetName(), "Mix Bus De-Mud (B)");
    PresetManager reopened (restored.apvts, restored);
    EXPECT_EQ (reopened.getCurrentName(), "Mix Bus De-Mud (B)");
    EXPECT_EQ (reopened.getCurrentIndex(), 4);
}

TEST_F (PresetManagerTest, thePresetNameCanBeWrittenWhileAHostSavesTheState)
{
    // One lock guards the name's write and the host's copy of the tree; the sanitizer
    // build of the thread tests sees a race here if it is missing.
    std::atomic<bool> done{false};
    std::thread host ([&]
                      {
                          juce::MemoryBlock state;
                          while (! done.load())
                              processor->getStateInformation (state); });
    for (int i = 0; i < 500; ++i)
        processor->setPresetName ("Name " + juce::String (i));
    done = true;
    host.join();

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const std::string text (static_cast<const char*> (state.getData()), state.getSize());
    EXPECT_NE (text.find ("ruvexPresetName=\"Name 499\""), std::string::npos);
}
} // namespace zolvan::test
