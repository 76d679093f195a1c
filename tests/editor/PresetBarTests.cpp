/*
 * Tests the preset bar that sits in the editor: its layout and colours, how previous and next walk
 * the manager's preset list with wrap-around and skip presets that are refused, how save, rename
 * and delete dialog results act on files and on the shown name, and that dialog callbacks arriving
 * after the bar is destroyed do nothing. The PresetTest fixture supplies a processor, a manager
 * and a preset folder, and the bar is built over that manager and hooked to its callbacks. A
 * second fixture lists the folder through POSIX calls, so names that are not valid UTF-8 can be
 * made and compared byte for byte beside a real editor window.
 */
#include "PresetTestSupport.h"

#include "editor/PresetBar.h"
#include "editor/ZolvanEditor.h"
#include "support/GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace zolvan::test
{
class PresetBarTest : public PresetTest
{
protected:
    // The bar is bound to the fixture's manager and sized 222 by 22, so the layout checks have
    // fixed numbers.
    PresetBarTest()
    {
        bar = std::make_unique<PresetBar> (*manager);
        bar->setBounds (0, 0, 222, 22);
    }

    // The name button's text is the preset name the user sees.
    juce::String shownName() { return bar->getPresetNameButton().getButtonText(); }

    std::unique_ptr<PresetBar> bar;
};

TEST_F (PresetBarTest, layoutAndInitialName)
{
    EXPECT_EQ (shownName(), "Init");
    // Two 22-pixel arrows sit at the ends with 4-pixel gaps, and the name takes the rest:
    // 22+4+170+4+22 = 222.
    EXPECT_EQ (bar->getPreviousPresetButton().getBounds(), juce::Rectangle<int> (0, 0, 22, 22));
    EXPECT_EQ (bar->getPresetNameButton().getBounds(), juce::Rectangle<int> (26, 0, 170, 22));
    EXPECT_EQ (bar->getNextPresetButton().getBounds(), juce::Rectangle<int> (200, 0, 22, 22));
    EXPECT_EQ (bar->getPreviousPresetButton().getButtonText(), "<");
    EXPECT_EQ (bar->getNextPresetButton().getButtonText(), ">");

    // Drawn with the window's colours: a dark face, light text.
    juce::Image image (juce::Image::ARGB, 222, 22, true);
    {
        // Scoping the Graphics ensures drawing has finished before any pixel is read.
        juce::Graphics g (image);
        bar->paintEntireComponent (g, false);
    }
    // (110, 2) lies inside the name button near its top edge, where the face shows rather than the
    // text.
    const auto face = image.getPixelAt (110, 2);
    EXPECT_LT (face.getBrightness(), 0.2f);
    // Scans the whole name button, x from 26 to 195, for its brightest pixel, which can only be
    // the text.
    float brightest = 0.0f;
    for (int x = 26; x < 196; ++x)
        for (int y = 0; y < 22; ++y)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.6f) << "the name is drawn in light text";
}

TEST_F (PresetBarTest, previousAndNextWrapAroundTheWholeList)
{
    // With "Mine" saved the list holds 35 entries, and the user preset is the last.
    ASSERT_TRUE (manager->savePreset ("Mine"));
    manager->refreshPresetList();
    const auto last = (int) manager->getPresets().size() - 1;
    ASSERT_EQ (last, 34);

    // Nothing selected: "<" gives the last entry, the user preset.
    processor->setPresetName ("Nothing of that name");
    {
        // A new manager whose processor name matches no entry starts at index -1, with nothing
        // selected.
        PresetManager fresh (processor->apvts, *processor);
        PresetBar freshBar (fresh);
        ASSERT_EQ (fresh.getCurrentIndex(), -1);
        freshBar.getPreviousPresetButton().onClick();
        EXPECT_EQ (fresh.getCurrentName(), "Mine");
        EXPECT_EQ (freshBar.getPresetNameButton().getButtonText(), "Mine");
    }
    {
        PresetManager fresh (processor->apvts, *processor);
        PresetBar freshBar (fresh);
        // After menu result 0, which names no item, ">" must land on entry 0.
        fresh.handlePresetMenuResult (0);
        freshBar.selectNextPreset();
        EXPECT_EQ (fresh.getCurrentIndex(), 0);
    }

    // From the last entry ">" wraps to the first; from the first "<" to the last.
    manager->loadPreset (last);
    // From the last entry (34), ">" wraps to 0, and "<" goes back to 34.
    bar->selectNextPreset();
    EXPECT_EQ (manager->getCurrentIndex(), 0);
    EXPECT_EQ (shownName(), "Mix Bus Transparent (E)");
    bar->selectPreviousPreset();
    EXPECT_EQ (manager->getCurrentIndex(), last);
    EXPECT_EQ (shownName(), "Mine");

    // "Reset to Init" leaves index 0: ">" gives entry 1 and "<" the last.
    manager->resetToInit();
    EXPECT_EQ (shownName(), "Init");
    bar->selectNextPreset();
    EXPECT_EQ (manager->getCurrentIndex(), 1);
    // Resetting again makes "<" also start from index 0.
    manager->resetToInit();
    bar->selectPreviousPreset();
    EXPECT_EQ (manager->getCurrentIndex(), last);
}

TEST_F (PresetBarTest, dialogResultsSaveRenameAndDelete)
{
    // Result 0 is the cancel answer: no file is written.
    bar->applySaveDialogResult (0, "Cancelled");
    EXPECT_FALSE (presetFile ("Cancelled").exists());

    // Names are trimmed before saving, so "  Kept  " is stored as Kept.
    bar->applySaveDialogResult (1, "  Kept  ");
    EXPECT_TRUE (presetFile ("Kept").existsAsFile());
    EXPECT_EQ (shownName(), "Kept");

    // A name of only spaces trims to empty and is ignored.
    bar->applySaveDialogResult (1, "   ");
    EXPECT_EQ (shownName(), "Kept") << "an empty name is ignored";

    bar->applyRenameDialogResult (0, "Other");
    EXPECT_TRUE (presetFile ("Kept").existsAsFile());
    bar->applyRenameDialogResult (1, "Other");
    EXPECT_FALSE (presetFile ("Kept").exists());
    EXPECT_TRUE (presetFile ("Other").existsAsFile());
    EXPECT_EQ (shownName(), "Other");

    bar->applyDeleteDialogResult (0);
    EXPECT_TRUE (presetFile ("Other").existsAsFile());
    bar->applyDeleteDialogResult (1);
    EXPECT_FALSE (presetFile ("Other").exists());
    // Deleting the current preset clears the selection, so ">" starts again from entry 0.
    EXPECT_EQ (shownName(), "(no preset)");

    bar->selectNextPreset();
    EXPECT_EQ (manager->getCurrentIndex(), 0);
}

TEST_F (PresetBarTest, aDialogResultAfterTheWindowIsGoneDoesNothing)
{
    ASSERT_TRUE (manager->savePreset ("Survivor"));
    // The SafePointer turns null once the bar is destroyed; this null pointer is what the static
    // dialog handlers receive.
    juce::Component::SafePointer<PresetBar> gone (bar.get());
    bar.reset();
    ASSERT_EQ (gone.getComponent(), nullptr);

    // Result 1 is the confirm answer for all three dialogs; with the bar gone, none of them may
    // save, rename or delete.
    PresetBar::onSavePresetDialogClosed (1, gone);
    PresetBar::onRenamePresetDialogClosed (1, gone);
    PresetBar::onDeletePresetDialogClosed (1, gone);
    EXPECT_TRUE (presetFile ("Survivor").existsAsFile());
    EXPECT_EQ (manager->getCurrentName(), "Survivor");
    // Only the one preset saved above is in the folder.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The bar gave its callbacks back: the manager no longer reaches it.
    EXPECT_FALSE (manager->onPresetNameChanged);
    EXPECT_FALSE (manager->onSaveAsRequested);
    // Loading a preset fires the manager's notifications with no bar attached.
    manager->loadPreset (2);
}

TEST_F (PresetBarTest, previousAndNextStepPastRefusedUserPresets)
{
    ASSERT_TRUE (manager->loadPreset (0));
    // Entry 0's threshold, needed when next wraps to it later.
    const auto firstThreshold = plain ("threshold");

    // In list order: a good preset, a damaged one, a good one, one of another product.
    setPlain ("threshold", -21.0f);
    ASSERT_TRUE (manager->savePreset ("A Good"));
    setPlain ("threshold", -23.0f);
    ASSERT_TRUE (manager->savePreset ("C Good"));
    // One file is cut off before its closing tag; the other is well-formed but marked as saved by
    // another product. Both hold a threshold the checks never expect.
    writeUserFile ("B Damaged.zolvanpreset", "<PARAMETERS><PARAM id=\"threshold\" value=\"-5\"/>");
    writeUserFile ("D Foreign.zolvanpreset", "<PARAMETERS ruvexProduct=\"Olvar\"><PARAM id=\"threshold\" value=\"-5\"/></PARAMETERS>");
    // Name order puts each refused file right after a good one, with D Foreign last in the list.
    const auto a = indexOf ("A Good", true), c = indexOf ("C Good", true);
    ASSERT_EQ (indexOf ("B Damaged", true), a + 1);
    ASSERT_EQ (indexOf ("D Foreign", true), c + 1);
    ASSERT_EQ (c + 2, (int) manager->getPresets().size());

    // Keeps every file's bytes so the end of the test can show that no refusal changed them.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : presetFolder().findChildFiles (juce::File::findFiles, false))
        file.loadFileAsData (files[file.getFileName()]);

    const juce::String damaged = "PresetManager: rejected \"B Damaged\" -- Preset file rejected: malformed or unsafe content.";
    const juce::String foreign = "PresetManager: rejected \"D Foreign\" -- saved by \"Olvar\", not \"Zolvan\"";
    // Index, shown name, processor name and threshold must all agree. A refused file must leave
    // everything on the good preset that was reached.
    const auto expectAt = [this] (int index, float threshold)
    {
        EXPECT_EQ (manager->getCurrentIndex(), index);
        EXPECT_EQ (shownName(), manager->getPresets()[(size_t) index].name);
        EXPECT_EQ (processor->getPresetName(), manager->getPresets()[(size_t) index].name);
        EXPECT_EQ (plain ("threshold"), threshold);
    };

    ASSERT_TRUE (manager->loadPreset (a));
    {
        CapturingLogger logger;
        bar->selectNextPreset();
        expectAt (c, -23.0f);
        bar->selectPreviousPreset();
        expectAt (a, -21.0f);
        // Next and previous each pass B Damaged once, so the same line is logged twice.
        EXPECT_EQ (logger.lines, juce::StringArray (damaged, damaged)) << "each refusal on the way is logged";
    }

    // Past the refused last entry, wrapping both ways.
    ASSERT_TRUE (manager->loadPreset (c));
    {
        CapturingLogger logger;
        bar->selectNextPreset();
        // From C Good, ">" refuses D Foreign, the last entry, and wraps to entry 0.
        expectAt (0, firstThreshold);
        bar->selectPreviousPreset();
        expectAt (c, -23.0f);
        EXPECT_EQ (logger.lines, juce::StringArray (foreign, foreign));
    }

    // From no selection "<" starts at the last entry, refused here.
    {
        processor->setPresetName ("Nothing of that name");
        PresetManager fresh (processor->apvts, *processor);
        PresetBar freshBar (fresh);
        ASSERT_EQ (fresh.getCurrentIndex(), -1);
        CapturingLogger logger;
        freshBar.selectPreviousPreset();
        // With nothing selected, "<" tries the last entry, D Foreign, refuses it, and stops on C
        // Good.
        EXPECT_EQ (fresh.getCurrentIndex(), c);
        EXPECT_EQ (logger.lines, juce::StringArray (foreign));
    }

    // The menu still offers the damaged file; choosing it refuses it again and the
    // selection stays, so "Save" would still write the entry that is current.
    const auto menu = manager->buildPresetMenu();
    // Finds the damaged file's item ID by its text; the iterator's second argument makes it search
    // sub-menus too.
    int damagedId = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "B Damaged")
            damagedId = it.getItem().itemID;
    ASSERT_NE (damagedId, 0);
    {
        CapturingLogger logger;
        manager->handlePresetMenuResult (damagedId);
        expectAt (c, -23.0f);
        EXPECT_EQ (logger.lines, juce::StringArray (damaged));
    }

    // Every file must still hold exactly the bytes it had before the refusals.
    for (const auto& [name, bytes] : files)
    {
        juce::MemoryBlock now;
        presetFolder().getChildFile (name).loadFileAsData (now);
        EXPECT_EQ (now, bytes) << name;
    }
    // No file was added or removed either.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) files.size());
}
// A preset pack unpacked from an archive made elsewhere may hold names that are not UTF-8.
// The window opens beside them, lists and loads the valid presets, steps past the others, and
// leaves their files as they were.
class PresetsOnADisplay : public PresetTest
{
protected:
    /** Each name in the preset folder, as the bytes it is, with its content. */
    std::map<std::string, std::string> rawFolder() const
    {
        // opendir and readdir return names as raw bytes, so names that are not UTF-8 survive for
        // an exact comparison.
        std::map<std::string, std::string> found;
        const auto path = presetFolder().getFullPathName().toStdString();
        if (auto* dir = ::opendir (path.c_str()))
        {
            while (const auto* entry = ::readdir (dir))
            {
                const std::string name (entry->d_name);
                if (name == "." || name == "..")
                    continue;
                std::string content;
                // A file that cannot be opened is still listed, with empty content.
                if (const auto fd = ::open ((path + "/" + name).c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
                {
                    char buffer[4096];
                    // Reads 4096-byte blocks until read returns 0 at the end of the file or -1 on
                    // error.
                    for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
                        content.append (buffer, (size_t) got);
                    ::close (fd);
                }
                found[name] = content;
            }
            ::closedir (dir);
        }
        return found;
    }
};

TEST_F (PresetsOnADisplay, namesThatAreNotUtf8AreLeftOutOfTheListAndLeftAlone)
{
    // A real editor window needs a display; without one the test is skipped rather than failed.
    if (! test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display: run under xvfb-run -a";

    auto p = test::makePrepared (48000.0, 512, false, 2);
    const auto threshold = [&p]
    { return p->apvts.getRawParameterValue ("threshold")->load(); };
    const auto setThreshold = [&p] (float value)
    {
        auto* parameter = p->apvts.getParameter ("threshold");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    {
        // This separate manager saves the two good presets and is gone before the editor builds
        // its own.
        PresetManager saving (p->apvts, *p);
        setThreshold (-21.0f);
        ASSERT_TRUE (saving.savePreset ("A Good"));
        setThreshold (-23.0f);
        ASSERT_TRUE (saving.savePreset ("C Good"));
    }

    // Beside them, presets whose names hold an overlong form (80 times), a stray continuation
    // byte, bytes FE and FF and a surrogate, each sorting between or after the good ones.
    const auto folder = presetFolder().getFullPathName().toStdString();
    // Every odd-named file gets the exact bytes of A Good, so any that got listed would load like
    // a good preset.
    const auto good = rawFolder().at ("A Good.zolvanpreset");
    std::string overlongs;
    for (int i = 0; i < 80; ++i)
        overlongs += "\xe0\x80\x81";
    for (const auto& name : {overlongs, std::string ("B \x80"), std::string ("\xff\xfe"), std::string ("Z \xed\xa0\x80")})
    {
        // O_EXCL makes creation fail if a file of that name already exists.
        const auto fd = ::open ((folder + "/" + name + ".zolvanpreset").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, good.data(), good.size()), (ssize_t) good.size());
        ::close (fd);
    }
    const auto before = rawFolder();
    // Two good presets plus the four odd names.
    ASSERT_EQ (before.size(), 6u);

    {
        auto editor = std::make_unique<ZolvanEditor> (*p);
        // Adding the editor to the desktop gives it a native peer, checked just below.
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        test::renderComponent (*editor);

        auto& presets = *editor->presetManager;
        presets.refreshPresetList();
        juce::StringArray userNames;
        int a = -1, c = -1;
        // Collects the user entries in list order and notes the indices of the two good ones.
        for (size_t i = 0; i < presets.getPresets().size(); ++i)
        {
            const auto& entry = presets.getPresets()[i];
            if (! entry.isUser)
                continue;
            userNames.add (entry.name);
            if (entry.name == "A Good")
                a = (int) i;
            if (entry.name == "C Good")
                c = (int) i;
        }
        // Only the two valid names are listed; the four others are left out.
        ASSERT_EQ (userNames.joinIntoString (" | "), "A Good | C Good");
        ASSERT_EQ (c, a + 1);
        // The two good presets being the last entries is what lets next wrap straight from C Good
        // to entry 0.
        ASSERT_EQ (c + 1, (int) presets.getPresets().size()) << "the good ones are the last entries";

        ASSERT_TRUE (presets.loadPreset (a));
        EXPECT_EQ (threshold(), -21.0f);
        editor->presetBar->selectNextPreset();
        EXPECT_EQ (presets.getCurrentIndex(), c);
        EXPECT_EQ (threshold(), -23.0f);
        editor->presetBar->selectNextPreset();
        EXPECT_EQ (presets.getCurrentIndex(), 0) << "past the last good one, wrapping";
        editor->presetBar->selectPreviousPreset();
        EXPECT_EQ (presets.getCurrentIndex(), c);
        EXPECT_EQ (editor->presetBar->getPresetNameButton().getButtonText(), "C Good");
        test::renderComponent (*editor);
    }
    // The raw listing, names and contents, must match the snapshot taken before the editor opened.
    EXPECT_EQ (rawFolder(), before) << "no file renamed, deleted or changed";
}
} // namespace zolvan::test
