// The window built on a real processor, headless: sizes and scale, the layout
// of both panels, bindings, the tick's needles and lamps, power, and what the
// window paints; on a display, how it sleeps and wakes.
#include "GestureRecorder.h"
#include "controls/DeqOrderSwitch.h"
#include "controls/KebabButton.h"
#include "controls/Lamps.h"
#include "controls/ModeButton.h"
#include "controls/OstrellVU.h"
#include "controls/Palette.h"
#include "controls/PowerToggle.h"
#include "controls/ReleaseKnob.h"
#include "controls/ShadowedKnob.h"
#include "controls/ZolvanBarMeters.h"
#include "controls/ZolvanDisplay.h"
#include "controls/ZolvanPushButton.h"
#include "editor/ZolvanEditor.h"
#include "support/GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{
    std::unique_ptr<ZolvanProcessor> makeProcessor (int channels, int uiScale = 100)
    {
        auto p = test::makePrepared (48000.0, 512, false, channels);
        p->uiScale = uiScale;
        return p;
    }

    juce::Component* findNamed (ZolvanEditor& editor, const juce::String& name)
    {
        for (auto* c : editor.content.getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    juce::String boundId (const ShadowedKnob* knob) { return knob != nullptr ? knob->getParameter().getParameterID() : juce::String(); }

    void tick (ZolvanEditor& editor, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor.tick();
    }
} // namespace

TEST (ZolvanEditor, WindowSizeForEveryScaleAndChannelCount)
{
    struct Case
    {
        int scale, narrowW, wideW, h;
    };
    const Case cases[]{{75, 562, 968, 548}, {100, 750, 1290, 730}, {125, 938, 1612, 912}, {150, 1125, 1935, 1095}, {175, 1312, 2258, 1278}, {200, 1500, 2580, 1460}};
    for (const auto& c : cases)
        for (const int channels : {1, 2})
        {
            auto p = makeProcessor (channels, c.scale);
            ZolvanEditor editor (*p);
            EXPECT_EQ (editor.getWidth(), channels == 1 ? c.narrowW : c.wideW) << c.scale << " % " << channels;
            EXPECT_EQ (editor.getHeight(), c.h) << c.scale << " %";
            EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, channels == 1 ? 600 : 1032, 584));
            EXPECT_EQ (editor.content.getTransform(), juce::AffineTransform::scale (static_cast<float> (c.scale) * 1.25f / 100.0f));
        }
}

TEST (ZolvanEditor, ScaleFromADamagedStateIsHeldToTheMenuRange)
{
    const std::tuple<int, int, int> cases[]{{0, 562, 548}, {-40, 562, 548}, {74, 562, 548}, {100000, 1500, 1460}, {201, 1500, 1460}};
    for (const auto& [scale, w, h] : cases)
    {
        auto p = makeProcessor (1, scale);
        ZolvanEditor editor (*p);
        EXPECT_EQ (editor.getWidth(), w) << scale;
        EXPECT_EQ (editor.getHeight(), h) << scale;
        EXPECT_EQ (p->uiScale.load(), scale); // kept as given
    }
}

TEST (ZolvanEditor, TickAppliesAScaleThatChangedUnderTheWindow)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    p->uiScale = 150;
    tick (editor);
    EXPECT_EQ (editor.getWidth(), 1935);
    EXPECT_EQ (editor.getHeight(), 1095);
    EXPECT_FLOAT_EQ (editor.getUiScaleFactor(), 1.875f);
}

TEST (ZolvanEditor, LayoutFollowsTheChannelCount)
{
    auto p = makeProcessor (1);
    ZolvanEditor editor (*p);
    EXPECT_FALSE (editor.showsPanelB);
    EXPECT_EQ (editor.rightColumnX, 444);
    EXPECT_FALSE (editor.stereoModeButton->isVisible());
    EXPECT_FALSE (editor.panelB.vuMeter->isVisible());
    EXPECT_EQ (editor.display->getBounds(), juce::Rectangle<int> (454, 126, 124, 104));

    p->mainBusChannels = 2;
    tick (editor);
    EXPECT_TRUE (editor.showsPanelB);
    EXPECT_EQ (editor.rightColumnX, 876);
    EXPECT_EQ (editor.getWidth(), 1290);
    EXPECT_TRUE (editor.stereoModeButton->isVisible());
    EXPECT_TRUE (editor.panelB.vuMeter->isVisible());

    const std::pair<juce::Component*, juce::Rectangle<int>> placed[]{
        {editor.stereoModeButton.get(), {888, 468, 120, 24}},
        {editor.display.get(), {886, 126, 124, 104}},
        {editor.barMeters.get(), {886, 238, 124, 134}},
        {editor.inputTrimKnob.get(), {884, 376, 62, 84}},
        {editor.outputTrimKnob.get(), {950, 376, 62, 84}},
        {editor.powerLamps[0].get(), {918, 498, 16, 16}},
        {editor.powerLamps[2].get(), {918, 536, 16, 16}},
        {editor.powerToggle.get(), {935, 510, 26, 30}},
        {editor.optionsButton.get(), {998, 17, 22, 22}},
    };
    for (const auto& [widget, bounds] : placed)
    {
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (widget->getBounds(), bounds);
    }
    EXPECT_EQ (editor.railLegendBounds, juce::Rectangle<int> (883, 498, 32, 54));
}

TEST (ZolvanEditor, PanelsAreLaidOutAndMirrored)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    auto& a = editor.panelA;
    auto& b = editor.panelB;
    EXPECT_EQ (a.vuMeter->getBounds(), juce::Rectangle<int> (206, 102, 226, 168));
    EXPECT_EQ (b.vuMeter->getBounds(), juce::Rectangle<int> (456, 102, 226, 168));
    EXPECT_EQ (editor.unitLegendBounds[0], juce::Rectangle<int> (115, 96, 74, 12));
    EXPECT_EQ (editor.unitLegendBounds[1], juce::Rectangle<int> (699, 96, 74, 12));
    EXPECT_EQ (editor.optionsLegendBounds[0], juce::Rectangle<int> (24, 96, 74, 12));
    EXPECT_EQ (editor.optionsLegendBounds[1], juce::Rectangle<int> (790, 96, 74, 12));
    EXPECT_EQ (editor.panelFrameBounds[0], juce::Rectangle<int> (18, 279, 420, 270));
    EXPECT_EQ (editor.panelFrameBounds[1], juce::Rectangle<int> (450, 279, 420, 270));

    // Buttons: option columns outside, unit columns inside, mirrored in panel B.
    EXPECT_EQ (a.detModeButton->getBounds(), juce::Rectangle<int> (24, 112, 34, 34));
    EXPECT_EQ (b.detModeButton->getBounds(), juce::Rectangle<int> (830, 112, 34, 34));
    EXPECT_EQ (a.shelfButton->getBounds(), juce::Rectangle<int> (64, 226, 34, 34));
    EXPECT_EQ (b.shelfButton->getBounds(), juce::Rectangle<int> (790, 226, 34, 34));
    EXPECT_EQ (a.unitButtons[4]->getBounds(), juce::Rectangle<int> (155, 150, 34, 34));
    EXPECT_EQ (b.unitButtons[4]->getBounds(), juce::Rectangle<int> (699, 150, 34, 34));
    EXPECT_EQ (a.railButton->getBounds(), juce::Rectangle<int> (155, 188, 34, 34));
    EXPECT_EQ (b.deqOrderSwitch->getBounds(), juce::Rectangle<int> (790, 188, 34, 34));

    // Knobs keep one grid in both panels; lamps hang at their knobs' lower left.
    EXPECT_EQ (a.inputKnob->getBounds(), juce::Rectangle<int> (18, 279, 70, 100));
    EXPECT_EQ (b.inputKnob->getBounds(), juce::Rectangle<int> (450, 279, 70, 100));
    EXPECT_EQ (a.releaseKnob->getBounds(), juce::Rectangle<int> (298, 279, 70, 100));
    EXPECT_EQ (a.toneKnobs[2]->getBounds(), juce::Rectangle<int> (368, 449, 70, 100));
    EXPECT_EQ (a.grLimitLamp->getBounds(), juce::Rectangle<int> (89, 446, 9, 9));
    EXPECT_EQ (b.deqLamps[1]->getBounds(), juce::Rectangle<int> (521, 531, 9, 9));
}

TEST (ZolvanEditor, PanelsBindTheirOwnSetAndShareTheGlobals)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    const std::tuple<std::unique_ptr<ShadowedKnob> ChannelPanel::*, const char*, bool> knobs[]{
        {&ChannelPanel::inputKnob, "input", false},
        {&ChannelPanel::thresholdKnob, "threshold", false},
        {&ChannelPanel::ratioKnob, "ratio", false},
        {&ChannelPanel::scHpfKnob, "scHpf", false},
        {&ChannelPanel::driveKnob, "saturation", true},
        {&ChannelPanel::colourKnob, "colour", true},
    };
    for (const auto& [member, id, global] : knobs)
    {
        EXPECT_EQ (boundId ((editor.panelA.*member).get()), id);
        EXPECT_EQ (boundId ((editor.panelB.*member).get()), global ? juce::String (id) : juce::String (id) + "B");
    }
    EXPECT_EQ (boundId (editor.panelB.toneKnobs[1].get()), "toneMfDbB");
    EXPECT_EQ (boundId (editor.panelB.deqAmountKnobs[0].get()), "deqLfAmtB");
    EXPECT_EQ (boundId (editor.inputTrimKnob.get()), "inputTrim");
    EXPECT_EQ (boundId (editor.outputTrimKnob.get()), "outputTrim");

    const char* const names[]{"zolvanUnitBtn0", "zolvanUnitBtn4B", "zolvanShelfBtn", "zolvanShelfBtnB", "zolvanColour0",
                              "zolvanColour1", "zolvanTransient1", "zolvanDeqOrderSw0", "zolvanLowThdBtn1", "zolvanFbBtn0",
                              "zolvanExtScCompBtn1", "zolvanExtScDeqBtn0", "zolvanDetModeBtn1", "zolvanRailBtn0", "zolvanVoiceBtn1"};
    for (auto* name : names)
        EXPECT_NE (findNamed (editor, name), nullptr) << name;

    // In a dual mode a panel-B button writes set B only; a global one moves both panels.
    test::setPlain (*p, "stereoMode", 2.0f);
    test::setPlain (*p, "detTap", 0.0f);
    test::setPlain (*p, "detTapB", 0.0f);
    editor.panelB.detTapButton->onClick();
    EXPECT_EQ (test::rawValue (*p, "detTapB"), 1.0f);
    EXPECT_EQ (test::rawValue (*p, "detTap"), 0.0f);
    editor.panelB.unitButtons[1]->onClick();
    EXPECT_TRUE (editor.panelA.unitButtons[1]->isOn());
}

TEST (ZolvanEditor, ZOrderFollowsTheBuildOrder)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    auto& children = editor.content.getChildren();
    const auto indexOf = [&children] (juce::Component* c)
    { return children.indexOf (c); };
    const auto& a = editor.panelA;
    EXPECT_LT (indexOf (a.inputKnob.get()), indexOf (a.makeupKnob.get()));
    EXPECT_LT (indexOf (a.driveKnob.get()), indexOf (a.grLimitLamp.get()));
    EXPECT_LT (indexOf (a.deqLamps[2].get()), indexOf (a.deqAmountKnobs[0].get()));
    EXPECT_LT (indexOf (a.toneKnobs[2].get()), indexOf (a.shelfButton.get()));
    EXPECT_LT (indexOf (a.detModeButton.get()), indexOf (a.scHpfKnob.get()));
    EXPECT_LT (indexOf (a.voiceButton.get()), indexOf (a.vuMeter.get()));
    EXPECT_LT (indexOf (a.vuMeter.get()), indexOf (editor.panelB.inputKnob.get()));
}

TEST (ZolvanEditor, NeedleSmoothsAndSettlesOntoItsTarget)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    auto& meter = *editor.panelA.vuMeter;
    p->channelMeters[0].gainReductionDb = 10.0f;
    tick (editor);
    EXPECT_NEAR (meter.displayValue, 1.1f, 1.0e-5f);
    EXPECT_EQ (meter.getChannelLabel(), juce::String ("Left"));

    int ticks = 1;
    while (! juce::exactlyEqual (meter.displayValue, 10.0f) && ticks < 400)
    {
        tick (editor);
        ++ticks;
    }
    EXPECT_EQ (meter.displayValue, 10.0f);
    EXPECT_GT (ticks, 30);
    const auto key = meter.lastPaintKey;
    tick (editor, 5);
    EXPECT_EQ (meter.lastPaintKey, key); // a needle at rest asks for nothing

    test::setPlain (*p, "stereoMode", 3.0f);
    tick (editor);
    EXPECT_EQ (meter.getChannelLabel(), juce::String ("Mid"));
    EXPECT_EQ (editor.panelB.vuMeter->getChannelLabel(), juce::String ("Side"));
    EXPECT_EQ (editor.stereoModeButton->getButtonText(), "Mid-Side");
}

TEST (ZolvanEditor, LampsRiseAtOnceAndDecayPerTick)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    auto& limit = *editor.panelA.grLimitLamp;
    p->channelMeters[0].grLimitDb = 6.0f;
    tick (editor);
    EXPECT_EQ (limit.level, 1.0f);
    p->channelMeters[0].grLimitDb = 0.0f;
    tick (editor);
    EXPECT_NEAR (limit.level, 0.88f, 1.0e-6f);
    int ticks = 1;
    while (limit.level > 0.0f && ticks < 200)
    {
        tick (editor);
        ++ticks;
    }
    EXPECT_EQ (limit.level, 0.0f);
    EXPECT_NEAR (ticks, std::ceil (std::log (0.002) / std::log (0.88)), 1.0);

    // Linked sets: both panels follow set A's bands; dual: each its own.
    p->deqBandGainDb[1] = -3.0f; // set A, MF
    p->deqBandGainDb[4] = 0.0f;  // set B, MF
    tick (editor);
    EXPECT_NEAR (editor.panelA.deqLamps[1]->level, 0.65f * 0.5f, 1.0e-6f);
    EXPECT_NEAR (editor.panelB.deqLamps[1]->level, 0.65f * 0.5f, 1.0e-6f);
    test::setPlain (*p, "stereoMode", 2.0f);
    tick (editor);
    EXPECT_LT (editor.panelB.deqLamps[1]->level, editor.panelA.deqLamps[1]->level);
}

TEST (ZolvanEditor, BypassDrivesRockerLampsAndMetersAndTheRockerIsOneGesture)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    auto* bypass = p->apvts.getParameter ("bypass");
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (editor.isPowered);
    EXPECT_FALSE (editor.powerToggle->isOn);
    for (auto& lamp : editor.powerLamps)
        EXPECT_EQ (lamp->level, 0.0f);
    EXPECT_FALSE (editor.panelA.vuMeter->powered);
    EXPECT_FALSE (editor.panelB.vuMeter->powered);
    EXPECT_FALSE (editor.display->powered);
    EXPECT_FALSE (editor.barMeters->powered);

    test::GestureRecorder recorder{bypass};
    editor.powerToggle->onClick();
    EXPECT_EQ (recorder.events, juce::StringArray ("begin bypass", "bypass=0", "end bypass"));
    EXPECT_TRUE (editor.isPowered);
    EXPECT_TRUE (editor.powerToggle->isOn);
    for (auto& lamp : editor.powerLamps)
        EXPECT_EQ (lamp->level, 1.0f);
}

TEST (ZolvanEditor, OpeningInALinkedModeCopiesSetAToSetB)
{
    for (const auto mode : {0.0f, 2.0f})
    {
        auto p = makeProcessor (2);
        test::setPlain (*p, "stereoMode", mode);
        test::setPlain (*p, "thresholdB", -30.0f);
        test::setPlain (*p, "threshold", -12.0f);
        ZolvanEditor editor (*p);
        EXPECT_EQ (test::rawValue (*p, "thresholdB"), mode < 1.0f ? -12.0f : -30.0f);
    }
}

TEST (ZolvanEditor, PaintsHeaderBackgroundAndVeil)
{
    auto p = makeProcessor (1);
    ZolvanEditor editor (*p);
    auto powered = test::renderComponent (editor);
    ASSERT_EQ (powered.getWidth(), 750);
    // The header strip is a plain fill: pixels left of the maker text.
    EXPECT_EQ (powered.getPixelAt (4, 10), Palette::headerBackground);
    EXPECT_EQ (powered.getPixelAt (700, 66), Palette::headerBackground);
    // The rule under the header, at layout y 55 (pixels 68.75 … 70).
    EXPECT_LT (test::colourDistance (powered.getPixelAt (300, 69), Palette::headerRule), 8);

    p->apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    auto bypassed = test::renderComponent (editor);
    // The veil darkens the channel panel, not the right column or the header.
    const auto panelArea = juce::Rectangle<int> (20, 90, 500, 600);
    EXPECT_LT (test::averageColour (bypassed, panelArea).getBrightness(), test::averageColour (powered, panelArea).getBrightness() * 0.6f);
    EXPECT_EQ (test::countDifferentPixels (bypassed.getClippedImage ({0, 0, 750, 60}).createCopy(), powered.getClippedImage ({0, 0, 750, 60}).createCopy(), 2),
               0);
}

TEST (ZolvanEditor, RailLegendIsLaidOutOncePerChange)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    test::renderComponent (editor);
    test::renderComponent (editor);
    EXPECT_EQ (editor.railLegendLayouts, 1);
    EXPECT_EQ (editor.railGlyphKeyY, 506);
    test::setPlain (*p, "railMode", 2.0f);
    tick (editor);
    test::renderComponent (editor);
    test::renderComponent (editor);
    EXPECT_EQ (editor.railLegendLayouts, 2);
    EXPECT_EQ (editor.railGlyphKeyIndex, 2);
    // Each line ends at the legend's right edge.
    for (const auto& glyphs : editor.railLegendGlyphs)
        EXPECT_NEAR (glyphs.getBoundingBox (0, -1, false).getRight(), 876.0f + 37.0f, 0.01f);
}

TEST (ZolvanEditor, BackgroundIsDrawnOncePerLayoutScaleAndRail)
{
    auto p = makeProcessor (1);
    ZolvanEditor editor (*p);
    const auto& cache = editor.backgroundCache;
    test::renderComponent (editor);
    test::renderComponent (editor);
    tick (editor, 3);
    test::renderComponent (editor);
    EXPECT_EQ (cache.getRenderCount(), 1);
    EXPECT_EQ (cache.getImage().getBounds(), editor.getLocalBounds());

    p->uiScale = 150;
    tick (editor);
    test::renderComponent (editor);
    EXPECT_EQ (cache.getRenderCount(), 2);
    EXPECT_EQ (cache.getImage().getWidth(), 1125);

    p->mainBusChannels = 2;
    tick (editor);
    test::renderComponent (editor);
    EXPECT_EQ (cache.getRenderCount(), 3);
    EXPECT_EQ (cache.getImage().getWidth(), 1935);

    test::setPlain (*p, "railMode", 2.0f);
    tick (editor);
    test::renderComponent (editor);
    test::renderComponent (editor);
    EXPECT_EQ (cache.getRenderCount(), 4);

    // On a display of twice the density the image has twice the pixels.
    test::renderComponent (editor, 2.0f);
    EXPECT_EQ (cache.getRenderCount(), 5);
    EXPECT_EQ (cache.getImage().getWidth(), 2 * 1935);
}

TEST (ZolvanEditor, IsOpaqueAndPaintsEveryPixel)
{
    for (const auto channels : {1, 2})
        for (const auto scale : {75, 100, 175})
            for (const auto display : {1.0f, 1.5f})
            {
                auto p = makeProcessor (channels, scale);
                ZolvanEditor editor (*p);
                EXPECT_TRUE (editor.isOpaque());
                const auto image = test::renderComponent (editor, display);
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
                int seeThrough = 0;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        seeThrough += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;
                EXPECT_EQ (seeThrough, 0) << channels << " channels, " << scale << " %, display " << display;
            }
}

TEST (ZolvanEditor, DisplayAndBarMetersTickWithTheWindow)
{
    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    EXPECT_FALSE (editor.display->isTimerRunning());
    EXPECT_FALSE (editor.barMeters->isTimerRunning());

    p->channelMeters[1].inputPeakDb = -6.0f;
    test::setPlain (*p, "dispMode", 1.0f);
    tick (editor);
    EXPECT_FLOAT_EQ (editor.barMeters->getInputBar (1).peakDb, -6.0f);
    EXPECT_EQ (editor.display->getDispMode(), 1);
}

// Needs a display for the menu's own window: ctest runs it under Xvfb.
TEST (ZolvanEditorOnADisplay, ClosingWithAMenuOpenDismissesTheMenuFirst)
{
    if (! test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display: run under xvfb-run -a";

    for (const auto stereoMenu : {false, true})
    {
        auto p = makeProcessor (2);
        auto editor = std::make_unique<ZolvanEditor> (*p);
        auto* modal = juce::ModalComponentManager::getInstance();
        const auto before = modal->getNumModalComponents();
        if (stereoMenu)
            editor->showStereoModeMenu();
        else
            editor->showOptionsMenu();
        ASSERT_EQ (modal->getNumModalComponents(), before + 1);
        juce::Component::SafePointer<juce::Component> menu (modal->getModalComponent (0));
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (&menu->getLookAndFeel(), &editor->lookAndFeel);

        editor.reset();
        EXPECT_EQ (modal->getNumModalComponents(), before);
        if (menu != nullptr)
        {
            // Still there until its callback deletes it, but hidden and off the window's
            // look-and-feel: painting it now reaches nothing that was deleted.
            EXPECT_FALSE (menu->isVisible());
            EXPECT_EQ (&menu->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
            test::renderComponent (*menu);
        }

        // The menu's end reaches the callback after the window has gone, and the menu goes
        // with it: nothing else happens. (The framework's loops that run for a while need
        // modal loops, which are off.)
        EXPECT_TRUE (test::waitFor (
            "the dismissed menu deleted", [&menu]
            { return menu == nullptr; },
            true));
        EXPECT_EQ (p->uiScale.load(), 100);
    }
}

namespace
{
    /** What a still window is judged by: its needles, its paints, and how long it has painted nothing. */
    struct WindowStillness
    {
        bool needlesAtRest;
        juce::uint64 framesPainted;
        int stillMs;
        long wakeUpsSinceFrame;
    };

    std::ostream& operator<< (std::ostream& out, const WindowStillness& s)
    {
        return out << (s.needlesAtRest ? "needles at rest" : "needles moving") << ", " << s.framesPainted << " frames painted, none for "
                   << s.stillMs << " ms and " << s.wakeUpsSinceFrame << " wake-ups";
    }
} // namespace

// Needs a display: ctest runs it under Xvfb.
TEST (ZolvanEditorOnADisplay, AStillWindowSleepsAndShowsEveryChangeWithinTicks)
{
    if (! test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display: run under xvfb-run -a";

    auto p = makeProcessor (2);
    ZolvanEditor editor (*p);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& meter = *editor.panelA.vuMeter;

    // Still: painted, both needles on their targets, and no frame painted for a second and
    // thirty wake-ups of the message thread, which the window's ticks are most of: a busy
    // machine can hold a tick back for a third of a second.
    const auto settle = [&]
    {
        auto framesSeen = peer->getNumFramesPainted();
        auto stillSince = juce::Time::getMillisecondCounterHiRes();
        auto sleepsAtStill = test::threadSleeps();
        return test::waitFor (
            "a painted window with its needles at rest, painting nothing for 1000 ms and 30 wake-ups", [&]
            {
                const auto frames = peer->getNumFramesPainted();
                if (frames != framesSeen)
                {
                    framesSeen = frames;
                    stillSince = juce::Time::getMillisecondCounterHiRes();
                    sleepsAtStill = test::threadSleeps();
                }
                return WindowStillness{juce::exactlyEqual (meter.displayValue, meter.targetValue) && juce::exactlyEqual (editor.panelB.vuMeter->displayValue, editor.panelB.vuMeter->targetValue),
                                       frames,
                                       juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - stillSince),
                                       test::threadSleeps() - sleepsAtStill}; },
            [] (const WindowStillness& seen)
            { return seen.needlesAtRest && seen.framesPainted > 0 && seen.stillMs >= 1000 && seen.wakeUpsSinceFrame >= 30; },
            test::stateDeadlineMs,
            100);
    };
    ASSERT_TRUE (settle()); // first paints; the needles settle from rest

    // Nothing moves: nothing is painted, and the message thread wakes for the tick alone
    // (30 times a second), not at a display's refresh rate (100 on this display, which
    // reports none).
    const auto framesBefore = peer->getNumFramesPainted();
    const auto sleepsBefore = test::threadSleeps();
    test::sleepInMessageLoop (1000);
    EXPECT_EQ (peer->getNumFramesPainted(), framesBefore);
    EXPECT_LT (test::threadSleeps() - sleepsBefore, 60);

    // Whatever changes next reaches the screen: the tick is still running, and its repaints
    // wake the window's refresh again. Each change comes after the refresh has stopped
    // altogether, three seconds after the last paint, so that one that failed to wake it
    // would never be painted, not merely late.
    const auto restKey = meter.lastPaintKey;
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    } cases[]{
        {"a signal", [&]
         { p->channelMeters[0].gainReductionDb = 10.0f; },
         [&]
         { return meter.lastPaintKey != restKey; }},
        {"a parameter", [&]
         { test::setPlain (*p, "stereoMode", 3.0f); },
         [&]
         { return editor.stereoModeButton->getButtonText() == "Mid-Side"; }},
        {"bypass", [&]
         { test::setPlain (*p, "bypass", 1.0f); },
         [&]
         { return ! editor.isPowered; }},
        {"the scale", [&]
         { p->uiScale = 150; },
         [&]
         { return editor.getWidth() == 1935; }},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (settle()) << "before " << c.what;
        test::sleepInMessageLoop (3300);
        const auto frames = peer->getNumFramesPainted();
        c.change();
        EXPECT_TRUE (test::waitFor (
            std::string (c.what) + " shown and painted", [&]
            { return std::string (c.shown() ? "shown" : "not shown") + ", frames painted since " + std::to_string (peer->getNumFramesPainted() - frames); },
            [] (const std::string& look)
            { return look.rfind ("shown", 0) == 0 && look != "shown, frames painted since 0"; }));
    }
}

// The refresh of a window on Linux, which the window relies on: a timer that runs only while
// a repaint waits or someone listens for it, so an idle window sleeps. Needs a display:
// ctest runs it under Xvfb.
TEST (WindowRefreshOnADisplay, AnIdleWindowSleepsUntilARepaintOrAListenerWakesIt)
{
    if (! test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display: run under xvfb-run -a";

    juce::Component window;
    window.setBounds (0, 0, 240, 120);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto painted = [] (juce::uint64 frames)
    {
        return [frames] (juce::uint64 seen)
        { return seen > frames; };
    };
    const auto framesPainted = [peer]
    { return peer->getNumFramesPainted(); };
    // Asleep: after its last paint the refresh fires once more, three seconds on, to let
    // the image it painted with go, and then not at all.
    const auto sleepsAfterImageRelease = []
    {
        test::sleepInMessageLoop (3200);
        const auto before = test::threadSleeps();
        test::sleepInMessageLoop (500);
        return test::threadSleeps() - before;
    };
    ASSERT_TRUE (test::waitFor ("the window's first paint", framesPainted, painted (0)));

    // The message thread sleeps through (a refresh at 100 Hz would wake it 50 times).
    EXPECT_LT (sleepsAfterImageRelease(), 10);

    // A listener wakes the refresh and gets it for as long as it listens; repaints asked for
    // from its callback are painted.
    {
        int refreshes = 0;
        juce::VBlankAttachment attachment (&window, [&refreshes, &window] (double)
                                           {
                                               ++refreshes;
                                               window.repaint (0, 0, 10, 10); });
        const auto frames = peer->getNumFramesPainted();
        EXPECT_TRUE (test::waitFor (
            "ten refreshes to the listener", [&refreshes]
            { return refreshes; },
            [] (int seen)
            { return seen >= 10; }));
        EXPECT_GE (peer->getNumFramesPainted(), frames + 5);
    }
    EXPECT_LT (sleepsAfterImageRelease(), 10);

    // A repaint asked for while asleep is painted.
    const auto frames = peer->getNumFramesPainted();
    window.repaint();
    EXPECT_TRUE (test::waitFor ("a repaint asked for while asleep painted", framesPainted, painted (frames)));
}
} // namespace zolvan
