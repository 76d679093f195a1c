// The bar meters: their ballistics tick by tick, their layout by channel mode, and their paints.
#include "controls/Palette.h"
#include "controls/ZolvanBarMeters.h"
#include "support/GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace zolvan
{
namespace
{

    // Writes the same peak and RMS to both the input and output meters of a channel, so both
    // columns see one level; updateMeters reads these atomics.
    void publish (ZolvanProcessor& p, int channel, float peakDb, float rmsDb, float grDb = 0.0f)
    {
        auto& m = p.channelMeters[static_cast<size_t> (channel)];
        m.inputPeakDb.store (peakDb);
        m.outputPeakDb.store (peakDb);
        m.inputRmsDb.store (rmsDb);
        m.outputRmsDb.store (rmsDb);
        m.gainReductionDb.store (grDb);
    }
} // namespace

TEST (BarBallistics, PeakFallsHoldWaitsThenFallsToItsFloor)
{
    BarState bar;
    bar = advanceBar (bar, -3.0f, -100.0f);
    EXPECT_EQ (bar.peakDb, -3.0f);
    EXPECT_EQ (bar.holdDb, -3.0f);

    for (int tick = 1; tick <= 28; ++tick)
    {
        bar = advanceBar (bar, -100.0f, -100.0f);
        // The peak falls 1.5 dB a tick from -3 and stops at -100, which it reaches after 65 ticks.
        EXPECT_FLOAT_EQ (bar.peakDb, std::max (-3.0f - 1.5f * static_cast<float> (tick), -100.0f)) << tick;
        EXPECT_EQ (bar.holdDb, -3.0f) << tick;
    }

    bar = advanceBar (bar, -100.0f, -100.0f);
    // The hold waits 28 ticks, then its first falling tick takes it from -3 to -3.8.
    EXPECT_FLOAT_EQ (bar.holdDb, -3.8f);

    for (int tick = 0; tick < 100; ++tick)
        bar = advanceBar (bar, -100.0f, -100.0f);
    // The hold's floor is -60, above the peak's -100; a peak that never reached 0 leaves clipped
    // unset.
    EXPECT_EQ (bar.holdDb, -60.0f);
    EXPECT_EQ (bar.peakDb, -100.0f);
    EXPECT_FALSE (bar.clipped);
}

TEST (BarBallistics, RmsRisesHalfwayAndFallsFifteenPercentAndClipLatchesAtZero)
{
    struct Step
    {
        float rmsIn, expected;
    };
    BarState bar;
    bar.rmsDb = -60.0f;
    for (const auto s : {Step{-20.0f, -40.0f}, Step{-20.0f, -30.0f}, Step{-20.0f, -25.0f}, Step{-60.0f, -30.25f}, Step{-60.0f, -34.7125f}})
    {
        // Rising, the RMS moves halfway to the input: -60 to -40, -30, -25. Falling, it moves 15%:
        // -25 + 0.15 × (-35) = -30.25, then -30.25 + 0.15 × (-29.75) = -34.7125.
        bar = advanceBar (bar, -100.0f, s.rmsIn);
        EXPECT_NEAR (bar.rmsDb, s.expected, 1e-4f);
    }

    // A steady level is where the RMS stays, to the bit.
    for (const auto level : {-20.0f, -37.3f, -100.0f})
    {
        BarState settled;
        settled.rmsDb = level;
        // EXPECT_EQ on floats: a settled level must not drift by rounding.
        EXPECT_EQ (advanceBar (settled, -100.0f, level).rmsDb, level);
    }

    EXPECT_FALSE (advanceBar (BarState{}, -0.01f, -10.0f).clipped);
    // A peak of exactly 0 dB latches clipped; -0.01 does not, and the latch survives a later quiet
    // tick.
    const auto clipped = advanceBar (BarState{}, 0.0f, -10.0f);
    EXPECT_TRUE (clipped.clipped);
    EXPECT_TRUE (advanceBar (clipped, -50.0f, -50.0f).clipped);
}

TEST (BarMeterLayout, ColumnsShareTheWidthAndTwoBarsGetLabels)
{
    const auto in = barColumnLayout (0, 150.0f, 200.0f, 1);
    const auto gr = barColumnLayout (1, 150.0f, 200.0f, 2);
    const auto out = barColumnLayout (2, 150.0f, 200.0f, 2);
    // (150 - 2 × 3) / 3 = 48 per column, so the second column starts at 48 + 3 = 51 and the third
    // ends at 150.
    EXPECT_EQ (in.frame, juce::Rectangle<float> (0.0f, 0.0f, 48.0f, 200.0f));
    EXPECT_EQ (gr.frame.getX(), 51.0f);
    EXPECT_EQ (out.frame.getRight(), 150.0f);

    // Inner 42 wide, scale 14, bar area 26 wide from 3 + 12 + 2 down to 12 + 3 + 4 above the bottom.
    EXPECT_EQ (in.barArea, juce::Rectangle<float> (4.0f, 17.0f, 26.0f, 166.0f));
    EXPECT_EQ (in.bars[0], in.barArea);
    EXPECT_EQ (in.scale.getX(), 31.0f);
    // The bottom row sits 3 above the bottom: 200 - 3 - 12 = 185, and spans the 42-pixel inner
    // width.
    EXPECT_EQ (in.bottomRow, juce::Rectangle<float> (3.0f, 185.0f, 42.0f, 12.0f));

    EXPECT_EQ (out.labels[0].getHeight(), 9.0f);
    // With two bars, a 9-pixel label row sits above them, and the bars split the width with a
    // 2-pixel gap.
    EXPECT_EQ (out.bars[0].getY(), out.barArea.getY() + 9.0f);
    EXPECT_EQ (out.bars[1].getX() - out.bars[0].getRight(), 2.0f);
    EXPECT_EQ (out.bars[0].getWidth(), out.bars[1].getWidth());

    const auto tiny = barColumnLayout (0, 6.0f, 4.0f, 2);
    // A column too small for its margins still yields no negative sizes.
    EXPECT_GE (tiny.barArea.getWidth(), 0.0f);
    EXPECT_GE (tiny.bars[1].getHeight(), 0.0f);
}

TEST (BarMeters, RowsAndLabelsFollowTheBusAndTheStereoMode)
{
    struct Case
    {
        int channels;
        int stereoMode;
        bool twoRows, dualGr, midSide;
    };
    for (const auto c : {Case{1, 0, false, false, false}, Case{2, 0, true, false, false}, Case{2, 1, true, false, false},
                         Case{2, 2, true, true, false}, Case{2, 3, true, true, true}})
    {
        auto p = test::makePrepared (48000.0, 512, false, c.channels);
        test::setPlain (*p, "stereoMode", static_cast<float> (c.stereoMode));
        ZolvanBarMeters meters (*p);
        meters.updateMeters();
        EXPECT_EQ (meters.hasTwoRows(), c.twoRows) << c.channels << " " << c.stereoMode;
        EXPECT_EQ (meters.hasDualGainReduction(), c.dualGr) << c.channels << " " << c.stereoMode;
        EXPECT_EQ (meters.hasMidSideLabels(), c.midSide) << c.channels << " " << c.stereoMode;

        publish (*p, 0, -10.0f, -20.0f, 3.0f);
        publish (*p, 1, -30.0f, -40.0f, 7.0f);
        meters.updateMeters();
        // With a single reduction bar, channel 0's 3 dB is shown for both.
        EXPECT_EQ (meters.getGainReductionDb (1), c.dualGr ? 7.0f : 3.0f);
        // A channel the bus does not have keeps its bar as it was.
        EXPECT_EQ (meters.getInputBar (1).peakDb, c.twoRows ? -30.0f : -100.0f);
    }
}

TEST (BarMeters, RepaintOnlyWhenSomethingShownChangesAndAClickClearsLatches)
{
    auto p = test::makePrepared();
    ZolvanBarMeters meters (*p);
    EXPECT_TRUE (meters.updateMeters()); // the first tick always paints

    publish (*p, 0, -100.0f, -100.0f);
    publish (*p, 1, -100.0f, -100.0f);
    auto ticks = 0;
    // updateMeters returns whether a repaint is needed; the 1000-tick cap stops the loop if the
    // meters never settle.
    while (meters.updateMeters() && ticks < 1000)
        ++ticks;
    EXPECT_LT (ticks, 1000) << "a silent, steady signal settles";
    EXPECT_FALSE (meters.updateMeters());

    publish (*p, 1, 0.0f, -6.0f);
    EXPECT_TRUE (meters.updateMeters());
    EXPECT_TRUE (meters.getOutputBar (1).clipped);

    meters.powered = false;
    publish (*p, 1, -100.0f, -100.0f);
    while (meters.updateMeters())
    {
    }
    meters.powered = true;
    // Powering on again always asks for a repaint, even with nothing new published.
    EXPECT_TRUE (meters.updateMeters());

    meters.mouseDown (test::makeMouseEvent (meters, {5.0f, 5.0f}, test::leftButton()));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FALSE (meters.getInputBar (c).clipped);
        EXPECT_FALSE (meters.getOutputBar (c).clipped);
        // A click clears every clip latch and drops the holds to their -60 floor.
        EXPECT_EQ (meters.getOutputBar (c).holdDb, -60.0f);
    }
}

TEST (BarMeters, ASteadySignalsWobbleAsksForNoRepaint)
{
    auto p = test::makePrepared();
    ZolvanBarMeters meters (*p);
    const auto steady = [&p] (float wobble)
    {
        for (int c = 0; c < 2; ++c)
            publish (*p, c, -12.0f + wobble, -15.0f - 4.0f * wobble, 4.0f + wobble / 4.0f);
    };
    steady (0.0f);
    for (int tick = 0; tick < 100; ++tick)
        meters.updateMeters();

    for (int tick = 0; tick < 40; ++tick)
    {
        // Peak ±0.02 dB, RMS ±0.08 and reduction ±0.005 around a settled level change nothing
        // worth a repaint; a 1 dB step does.
        steady (tick % 2 == 0 ? 0.02f : -0.02f);
        EXPECT_FALSE (meters.updateMeters()) << "tick " << tick;
    }

    steady (1.0f);
    EXPECT_TRUE (meters.updateMeters());
}

TEST (BarMeters, UnpoweredColumnsAreEmptyAndAFullReductionFillsTheBar)
{
    auto p = test::makePrepared();
    ZolvanBarMeters meters (*p);
    meters.setSize (150, 200);
    publish (*p, 0, -6.0f, -12.0f, 25.0f);
    publish (*p, 1, -6.0f, -12.0f, 25.0f);
    meters.updateMeters();

    // The default stereo mode has one reduction bar, so column 1 is laid out with one bar to match
    // the meters.
    const auto gr = barColumnLayout (1, 150.0f, 200.0f, 1).bars[0].toNearestIntEdges();
    const auto in = barColumnLayout (0, 150.0f, 200.0f, 2).bars[0].toNearestIntEdges();

    const auto lit = test::renderComponent (meters);
    // 25 dB of reduction fills the bar with the accent from bottom to top.
    EXPECT_LT (test::colourDistance (lit.getPixelAt (gr.getCentreX(), gr.getBottom() - 3), Palette::accent), 8);
    EXPECT_LT (test::colourDistance (lit.getPixelAt (gr.getCentreX(), gr.getY() + 3), Palette::accent), 8);
    EXPECT_GT (test::colourDistance (lit.getPixelAt (in.getCentreX(), in.getBottom() - 3), Palette::surface), 40);

    meters.powered = false;
    const auto dark = test::renderComponent (meters);
    // Unpowered, every pixel of both bars is the screen colour, whatever level was published.
    for (const auto& area : {gr, in})
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_EQ (dark.getPixelAt (x, y), Palette::screen) << x << ", " << y;
}

TEST (BarMeters, LegendsAreDrawnOncePerLayoutAndTheBarsOverThem)
{
    auto p = test::makePrepared (48000.0, 512, false, 2);
    ZolvanBarMeters meters (*p);
    meters.setSize (124, 134);
    const auto& layer = meters.getStaticLayer();

    publish (*p, 0, -100.0f, -100.0f);
    publish (*p, 1, -100.0f, -100.0f);
    meters.updateMeters();
    const auto quiet = test::renderComponent (meters, 1.25f);
    publish (*p, 0, 3.0f, 2.0f, 25.0f);
    publish (*p, 1, 3.0f, 2.0f, 25.0f);
    meters.updateMeters();
    const auto loud = test::renderComponent (meters, 1.25f);
    // Changing only the levels does not redraw the static legend layer: it rendered once across
    // both paints at 1.25 scale.
    EXPECT_EQ (layer.getRenderCount(), 1);
    EXPECT_GT (test::countDifferentPixels (quiet, loud), 500);

    // Full bars leave the scales, the channel labels and the titles as they were.
    for (int column = 0; column < 3; ++column)
    {
        // Column 1 has two bars only when gain reduction is dual; the other columns always have
        // two.
        const auto layout = barColumnLayout (column, 124.0f, 134.0f, column != 1 || meters.hasDualGainReduction() ? 2 : 1);
        for (const auto area : {layout.scale, layout.bottomRow, layout.labels[0], layout.labels[1]})
        {
            // Layout areas are logical, so they are scaled by 1.25 to the pixels compared.
            const auto pixels = (area * 1.25f).getSmallestIntegerContainer();
            EXPECT_EQ (test::countDifferentPixels (quiet.getClippedImage (pixels).createCopy(), loud.getClippedImage (pixels).createCopy()), 0) << column;
        }
    }

    meters.powered = false;
    test::renderComponent (meters, 1.25f);
    // A change of power redraws the legends.
    EXPECT_EQ (layer.getRenderCount(), 2);
    meters.powered = true;
    p->mainBusChannels = 1;
    meters.updateMeters();
    test::renderComponent (meters, 1.25f);
    test::renderComponent (meters, 1.25f);
    // Changing the bus to one channel redraws them once; the second paint reuses that layer.
    EXPECT_EQ (layer.getRenderCount(), 3);
}
} // namespace zolvan
