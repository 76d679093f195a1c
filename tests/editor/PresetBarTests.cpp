#include "PresetTestSupport.h"

#include "editor/PresetBar.h"

namespace zolvan::test
{
class PresetBarTest : public PresetTest
{
protected:
    PresetBarTest()
    {
        bar = std::make_unique<PresetBar> (*manager);
        bar->setBounds (0, 0, 222, 22);
    }

    juce::String shownName() { return bar->getPresetNameButton().getButtonText(); }

    std::unique_ptr<PresetBar> bar;
};

TEST_F (PresetBarTest, layoutAndInitialName)
{
    EXPECT_EQ (shownName(), "Init");
    EXPECT_EQ (bar->getPreviousPresetButton().getBounds(), juce::Rectangle<int> (0, 0, 22, 22));
    EXPECT_EQ (bar->getPresetNameButton().getBounds(), juce::Rectangle<int> (26, 0, 170, 22));
    EXPECT_EQ (bar->getNextPresetButton().getBounds(), juce::Rectangle<int> (200, 0, 22, 22));
    EXPECT_EQ (bar->getPreviousPresetButton().getButtonText(), "<");
    EXPECT_EQ (bar->getNextPresetButton().getButtonText(), ">");

    // Drawn with the window's colours: a dark face, light text.
    juce::Image image (juce::Image::ARGB, 222, 22, true);
    {
        juce::Graphics g (image);
        bar->paintEntireComponent (g, false);
    }
    const auto face = image.getPixelAt (110, 2);
    EXPECT_LT (face.getBrightness(), 0.2f);
    float brightest = 0.0f;
    for (int x = 26; x < 196; ++x)
        for (int y = 0; y < 22; ++y)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.6f) << "the name is drawn in light text";
}

TEST_F (PresetBarTest, previousAndNextWrapAroundTheWholeList)
{
    ASSERT_TRUE (manager->savePreset ("Mine"));
    manager->refreshPresetList();
    const auto last = (int) manager->getPresets().size() - 1;
    ASSERT_EQ (last, 34);

    // Nothing selected: "<" gives the last entry, the user preset.
    processor->setPresetName ("Nothing of that name");
    {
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
        fresh.handlePresetMenuResult (0);
        freshBar.selectNextPreset();
        EXPECT_EQ (fresh.getCurrentIndex(), 0);
    }

    // From the last entry ">" wraps to the first; from the first "<" to the last.
    manager->loadPreset (last);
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
    manager->resetToInit();
    bar->selectPreviousPreset();
    EXPECT_EQ (manager->getCurrentIndex(), last);
}

TEST_F (PresetBarTest, dialogResultsSaveRenameAndDelete)
{
    bar->applySaveDialogResult (0, "Cancelled");
    EXPECT_FALSE (presetFile ("Cancelled").exists());

    bar->applySaveDialogResult (1, "  Kept  ");
    EXPECT_TRUE (presetFile ("Kept").existsAsFile());
    EXPECT_EQ (shownName(), "Kept");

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
    EXPECT_EQ (shownName(), "(no preset)");

    bar->selectNextPreset();
    EXPECT_EQ (manager->getCurrentIndex(), 0);
}

TEST_F (PresetBarTest, aDialogResultAfterTheWindowIsGoneDoesNothing)
{
    ASSERT_TRUE (manager->savePreset ("Survivor"));
    juce::Component::SafePointer<PresetBar> gone (bar.get());
    bar.reset();
    ASSERT_EQ (gone.getComponent(), nullptr);

    PresetBar::onSavePresetDialogClosed (1, gone);
    PresetBar::onRenamePresetDialogClosed (1, gone);
    PresetBar::onDeletePresetDialogClosed (1, gone);
    EXPECT_TRUE (presetFile ("Survivor").existsAsFile());
    EXPECT_EQ (manager->getCurrentName(), "Survivor");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The bar gave its callbacks back: the manager no longer reaches it.
    EXPECT_FALSE (manager->onPresetNameChanged);
    EXPECT_FALSE (manager->onSaveAsRequested);
    manager->loadPreset (2);
}
} // namespace zolvan::test
