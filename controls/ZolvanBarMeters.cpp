#include "ZolvanBarMeters.h"

#include "ChannelMode.h"
#include "Palette.h"
#include "UiFonts.h"

#include "../processor/Parameters.h"
#include "../processor/ZolvanProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace zolvan
{
namespace
{
    constexpr int tickMs = 33;
    constexpr float peakFallDb = 1.5f;
    constexpr int32_t holdTicks = 28;
    constexpr float holdFallDb = 0.8f;
    constexpr float holdFloorDb = -60.0f;
    constexpr float rmsFallShare = 0.15f;

    // Level bars show -60 .. +6 dBFS, the gain-reduction bars 0 .. 20 dB from the
    // top.
    constexpr float levelFloorDb = -60.0f, levelSpanDb = 66.0f;
    constexpr float grSpanDb = 20.0f;
    constexpr std::array<int, 6> levelScaleDb{6, -6, -18, -30, -42, -54};
    constexpr std::array<int, 5> grScaleDb{0, 5, 10, 15, 20};

    const juce::Colour frameColour{0xff34383fu};
    const juce::Colour levelGreen{0xff4caf6eu};

    constexpr float columnGap = 3.0f;
    constexpr float innerMargin = 3.0f;
    constexpr float rowHeight = 12.0f;
    constexpr float labelRowHeight = 9.0f;
    constexpr float barGap = 2.0f;
    constexpr float lampWidth = 5.0f;

    bool same (float a, float b) noexcept { return std::equal_to<float>() (a, b); }

    // What a steady signal's block-to-block wobble may move a bar without a repaint.
    constexpr float levelToleranceDb = 0.04f;
    constexpr float grToleranceDb = 0.01f;
    // The RMS of a block holding no whole number of periods wobbles more; its faint
    // overlay moves a quarter of a unit before that shows.
    constexpr float rmsToleranceDb = 0.2f;

    /** A read-out's figure: one decimal. */
    int tenths (float db) noexcept { return std::isfinite (db) ? juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, db) * 10.0f) : 0; }

    float levelPosition (float db) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, (db - levelFloorDb) / levelSpanDb);
    }
    float grPosition (float db) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, db / grSpanDb);
    }

    float levelY (juce::Rectangle<float> bar, float db) noexcept
    {
        return bar.getBottom() - levelPosition (db) * bar.getHeight();
    }
    float grY (juce::Rectangle<float> bar, float db) noexcept
    {
        return bar.getY() + grPosition (db) * bar.getHeight();
    }
} // namespace

bool BarState::showsTheSameAs (const BarState& other) const noexcept
{
    // Levels off the bottom of the scale all look alike; within it a bar edge that moved
    // less than a sixteenth of a layout unit (the bars span about 90 units) is not seen.
    const auto looksAlike = [] (float a, float b, float toleranceDb = levelToleranceDb)
    {
        const auto shownA = std::max (a, levelFloorDb - 1.0f), shownB = std::max (b, levelFloorDb - 1.0f);
        return same (shownA, shownB) || std::abs (shownA - shownB) <= toleranceDb;
    };
    const auto holdClass = [] (float db)
    { return db > -6.0f ? 2 : db > -18.0f ? 1
                                          : 0; };

    return looksAlike (peakDb, other.peakDb) && looksAlike (holdDb, other.holdDb) && looksAlike (rmsDb, other.rmsDb, rmsToleranceDb) && clipped == other.clipped && (rmsDb > levelFloorDb) == (other.rmsDb > levelFloorDb) && (holdDb > holdFloorDb) == (other.holdDb > holdFloorDb) && holdClass (holdDb) == holdClass (other.holdDb) && tenths (holdDb) == tenths (other.holdDb);
}

BarState advanceBar (const BarState& bar, float peakDb, float rmsDb) noexcept
{
    auto next = bar;
    next.peakDb = std::max (bar.peakDb - peakFallDb, peakDb);

    if (peakDb >= bar.holdDb)
    {
        next.holdDb = peakDb;
        next.holdCounter = 0;
    }
    else if (++next.holdCounter > holdTicks)
    {
        next.holdDb = std::max (bar.holdDb - holdFallDb, holdFloorDb);
    }

    if (peakDb >= 0.0f)
        next.clipped = true;

    // The fall written as a step towards the level, so that a steady level is a
    // fixed point and a steady signal stops the repaints.
    next.rmsDb = rmsDb > bar.rmsDb
                     ? (bar.rmsDb + rmsDb) / 2.0f
                     : bar.rmsDb + rmsFallShare * (rmsDb - bar.rmsDb);
    return next;
}

BarColumnLayout barColumnLayout (int column, float width, float height,
                                 int numBars) noexcept
{
    BarColumnLayout l;
    const auto cw = (width - 2.0f * columnGap) / 3.0f;
    const auto x0 = static_cast<float> (column) * (cw + columnGap);
    l.frame = {x0, 0.0f, cw, height};
    l.numBars = numBars > 1 ? 2 : 1;

    const auto ix = x0 + innerMargin, iy = innerMargin;
    const auto iw = std::max (cw - 2.0f * innerMargin, 0.0f);
    const auto ih = std::max (height - 2.0f * innerMargin, 0.0f);
    const auto t = std::min (ih, rowHeight);
    const auto rest = ih - t;
    const auto b = std::min (rest, rowHeight);
    const auto sw = std::min ({iw, 0.42f * iw, 14.0f});

    l.topRow = {ix, iy, iw, t};
    l.bottomRow = {ix, iy + ih - b, iw, b};
    l.scale = {ix + iw - sw, iy + t + 2.0f, sw, std::max (rest - b - 4.0f, 0.0f)};
    l.barArea = {ix + 1.0f, iy + t + 2.0f, std::max (iw - sw - 2.0f, 0.0f),
                 std::max (rest - b - 4.0f, 0.0f)};

    if (l.numBars == 1)
    {
        l.bars[0] = l.barArea;
        return l;
    }

    auto area = l.barArea;
    const auto labelRow =
        area.removeFromTop (std::min (area.getHeight(), labelRowHeight));
    const auto barWidth = std::max (area.getWidth() - barGap, 0.0f) / 2.0f;

    for (size_t i = 0; i < 2; ++i)
    {
        const auto x = area.getX() + static_cast<float> (i) * (barWidth + barGap);
        l.bars[i] = {x, area.getY(), barWidth, area.getHeight()};
        l.labels[i] = {x, labelRow.getY(), barWidth, labelRow.getHeight()};
    }

    return l;
}

//==============================================================================
bool ZolvanBarMeters::Shown::operator== (const Shown& other) const noexcept
{
    for (size_t c = 0; c < 2; ++c)
        if (! inputBars[c].showsTheSameAs (other.inputBars[c]) ||
            ! outputBars[c].showsTheSameAs (other.outputBars[c]) ||
            ! (same (grDb[c], other.grDb[c]) || std::abs (grDb[c] - other.grDb[c]) <= grToleranceDb) ||
            tenths (grDb[c]) != tenths (other.grDb[c]) || (grDb[c] > 0.05f) != (other.grDb[c] > 0.05f))
            return false;

    return powered == other.powered && twoRows == other.twoRows &&
           dualGr == other.dualGr && midSideLabels == other.midSideLabels;
}

ZolvanBarMeters::ZolvanBarMeters (ZolvanProcessor& p) :
    processor (p)
{
    readLayoutFlags();
    // Nothing has been painted yet: the first tick always repaints.
    lastPainted.grDb.fill (std::numeric_limits<float>::quiet_NaN());
    setOpaque (false);
    startTimer (tickMs);
}

ZolvanBarMeters::~ZolvanBarMeters() { stopTimer(); }

void ZolvanBarMeters::readLayoutFlags()
{
    twoRows = processor.mainBusChannels.load() > 1;
    dualGr = twoRows && isDualChannel (processor);
    midSideLabels =
        processor.getStereoMode() == static_cast<int> (StereoMode::midSide);
}

ZolvanBarMeters::Shown ZolvanBarMeters::currentlyShown() const noexcept
{
    return {inputBars, outputBars, grDb, powered, twoRows, dualGr, midSideLabels};
}

bool ZolvanBarMeters::updateMeters()
{
    readLayoutFlags();

    for (size_t c = 0; c < (twoRows ? 2u : 1u); ++c)
    {
        const auto& m = processor.channelMeters[c];
        inputBars[c] =
            advanceBar (inputBars[c], m.inputPeakDb.load(), m.inputRmsDb.load());
        outputBars[c] =
            advanceBar (outputBars[c], m.outputPeakDb.load(), m.outputRmsDb.load());
    }

    grDb[0] = processor.channelMeters[0].gainReductionDb.load();
    grDb[1] =
        dualGr ? processor.channelMeters[1].gainReductionDb.load() : grDb[0];

    const auto shown = currentlyShown();
    if (shown == lastPainted)
        return false;

    lastPainted = shown;
    repaint();
    return true;
}

void ZolvanBarMeters::timerCallback() { updateMeters(); }

void ZolvanBarMeters::mouseDown (const juce::MouseEvent&)
{
    for (auto* bars : {&inputBars, &outputBars})
    {
        for (auto& bar : *bars)
        {
            bar.clipped = false;
            bar.holdDb = holdFloorDb;
        }
    }

    repaint();
}

//==============================================================================
void ZolvanBarMeters::paint (juce::Graphics& g)
{
    // Frames, troughs and legends stand still; a tick draws only the bars and the
    // read-outs over a copy of them.
    const auto layoutKey = (powered ? 1u : 0u) | (twoRows ? 2u : 0u) | (dualGr ? 4u : 0u) | (midSideLabels ? 8u : 0u);
    staticLayer.draw (g, *this, layoutKey, [this] (juce::Graphics& sg)
                      { paintStaticLayer (sg); });

    if (! powered)
        return;

    paintLevelColumn (g, 0, inputBars);
    paintGainReductionColumn (g);
    paintLevelColumn (g, 2, outputBars);
}

void ZolvanBarMeters::paintStaticLayer (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth()),
               height = static_cast<float> (getHeight());

    for (int column = 0; column < 3; ++column)
    {
        const auto frame = barColumnLayout (column, width, height, 1).frame;
        g.setColour (Palette::screen);
        g.fillRoundedRectangle (frame, 4.0f);
        g.setColour (frameColour);
        g.drawRoundedRectangle (frame.getX() + 0.5f, frame.getY() + 0.5f,
                                std::max (frame.getWidth() - 1.0f, 0.0f),
                                std::max (frame.getHeight() - 1.0f, 0.0f), 4.0f,
                                1.0f);
    }

    if (! powered)
        return;

    // The troughs, the channel labels, the scales and the titles of the three columns.
    const std::array<juce::String, 3> titles{"IN", "GR", "OUT"};
    for (int column = 0; column < 3; ++column)
    {
        const auto isGr = column == 1;
        const auto layout = barColumnLayout (column, width, height, (isGr ? dualGr : twoRows) ? 2 : 1);

        for (size_t i = 0; i < static_cast<size_t> (layout.numBars); ++i)
        {
            g.setColour (Palette::surface);
            g.fillRoundedRectangle (layout.bars[i], 3.0f);
        }

        paintChannelLabels (g, layout);

        g.setColour (Palette::textDim);
        g.setFont (makeUiFont (std::min (layout.scale.getWidth() * 0.5f, 7.5f), false));
        if (isGr)
            for (const auto db : grScaleDb)
                paintScaleLabel (g, layout, juce::String (db), grY (layout.bars[0], static_cast<float> (db)));
        else
            for (const auto db : levelScaleDb)
                paintScaleLabel (g, layout, juce::String (db), levelY (layout.bars[0], static_cast<float> (db)));

        g.setColour (Palette::text);
        g.setFont (makeUiFont (9.5f, true));
        g.drawText (titles[static_cast<size_t> (column)], layout.bottomRow, juce::Justification::centred, true);
    }
}

void ZolvanBarMeters::paintChannelLabels (juce::Graphics& g,
                                          const BarColumnLayout& layout)
{
    if (layout.numBars < 2)
        return;

    g.setColour (Palette::textDim);
    g.setFont (makeUiFont (7.0f, true));
    const std::array<const char*, 2> names{midSideLabels ? "M" : "L",
                                           midSideLabels ? "S" : "R"};

    for (size_t i = 0; i < 2; ++i)
        g.drawText (names[i], layout.labels[i], juce::Justification::centred, true);
}

void ZolvanBarMeters::paintScaleLabel (juce::Graphics& g,
                                       const BarColumnLayout& layout,
                                       const juce::String& text, float y)
{
    g.drawText (text,
                juce::Rectangle<float> (layout.scale.getX() + 1.0f, y - 6.0f,
                                        layout.scale.getWidth() - 1.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

void ZolvanBarMeters::paintLevelColumn (juce::Graphics& g, int column,
                                        const std::array<BarState, 2>& bars)
{
    const auto layout =
        barColumnLayout (column, static_cast<float> (getWidth()),
                         static_cast<float> (getHeight()), twoRows ? 2 : 1);
    const auto count = static_cast<size_t> (layout.numBars);

    // Clip lamps, then the held peak beside them.
    auto lampsRight = layout.topRow.getX();
    auto anyClipped = false;
    auto heldDb = -std::numeric_limits<float>::infinity();

    for (size_t i = 0; i < count; ++i)
    {
        const auto lampWide =
            std::min (layout.topRow.getRight() - lampsRight, lampWidth);
        const juce::Rectangle<float> lamp{
            lampsRight + 0.5f, layout.topRow.getY() + 0.5f,
            std::max (lampWide - 1.0f, 0.0f),
            std::max (layout.topRow.getHeight() - 1.0f, 0.0f)};
        g.setColour (bars[i].clipped ? Palette::red : Palette::grid);
        g.fillRoundedRectangle (lamp, 2.0f);
        lampsRight += lampWide;
        anyClipped = anyClipped || bars[i].clipped;
        heldDb = std::max (heldDb, bars[i].holdDb);
    }

    g.setColour (anyClipped
                     ? Palette::text.withAlpha (static_cast<juce::uint8> (230))
                     : Palette::textDim);
    g.setFont (makeUiFont (8.0f, true));
    g.drawText (heldDb <= holdFloorDb ? juce::String ("-inf")
                                      : juce::String (heldDb, 1),
                juce::Rectangle<float> (
                    lampsRight + 1.0f, layout.topRow.getY(),
                    std::max (layout.topRow.getRight() - lampsRight - 2.0f, 0.0f),
                    layout.topRow.getHeight()),
                juce::Justification::centredRight, true);

    for (size_t i = 0; i < count; ++i)
    {
        const auto bar = layout.bars[i];
        const auto& state = bars[i];
        juce::ColourGradient gradient (levelGreen, bar.getX(), bar.getBottom(),
                                       Palette::red, bar.getX(), bar.getY(), false);
        gradient.addColour (0.75, Palette::amber);
        g.setGradientFill (gradient);
        const auto peakTop = levelY (bar, state.peakDb);
        g.fillRect (bar.withTop (peakTop));

        if (state.rmsDb > levelFloorDb)
        {
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (56)));
            g.fillRect (bar.withTop (levelY (bar, state.rmsDb)));
        }

        if (state.holdDb > holdFloorDb)
        {
            g.setColour (state.holdDb > -6.0f    ? Palette::red
                         : state.holdDb > -18.0f ? Palette::amber
                                                 : levelGreen);
            g.fillRect (bar.getX(), levelY (bar, state.holdDb) - 1.0f, bar.getWidth(),
                        2.0f);
        }
    }
}

void ZolvanBarMeters::paintGainReductionColumn (juce::Graphics& g)
{
    const auto layout =
        barColumnLayout (1, static_cast<float> (getWidth()),
                         static_cast<float> (getHeight()), dualGr ? 2 : 1);
    const auto count = static_cast<size_t> (layout.numBars);
    auto shownDb = -std::numeric_limits<float>::infinity();

    for (size_t i = 0; i < count; ++i)
    {
        const auto bar = layout.bars[i];
        g.setColour (Palette::accent);
        g.fillRect (bar.withBottom (grY (bar, grDb[i])));
        shownDb = std::max (shownDb, grDb[i]);
    }

    g.setColour (shownDb > 0.05f ? Palette::accent : Palette::textDim);
    g.setFont (makeUiFont (8.0f, true));
    g.drawText (juce::String (shownDb, 1), layout.topRow,
                juce::Justification::centred, true);
}
} // namespace zolvan
