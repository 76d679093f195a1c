// The painting of ZolvanDisplay: its frame and its four views. Every curve
// comes from the processor's own maths (DisplayCurves), so what is drawn is
// what the audio path runs.
#include "ChannelMode.h"
#include "DisplayCurves.h"
#include "DisplayGeometry.h"
#include "Palette.h"
#include "UiFonts.h"
#include "ZolvanDisplay.h"

#include "../processor/Parameters.h"
#include "../processor/ZolvanProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace zolvan
{
namespace geometry = displayGeometry;

namespace
{
    const juce::Colour frameColour{0xff34383fu};
    constexpr float cornerRadius = 4.0f;

    using geometry::curveFloorDb, geometry::operatingPointThresholdDb, geometry::historyRangeDb,
        geometry::spectrumRangeDb, geometry::lowestHz, geometry::highestHz;

    constexpr std::array<double, 4> curveGridDb{-48.0, -36.0, -24.0, -12.0};
    constexpr std::array<int, 5> historyScaleDb{0, -10, -20, -30, -40};

    // EQ views.
    constexpr std::array<double, 3> eqGridHz{100.0, 1000.0, 10000.0};
    constexpr double scEqFullScaleDb = 12.0;
    constexpr double deqFullScaleDb = 24.0;
    constexpr float curveStepPx = 2.0f;
    constexpr float readOutWidth = 84.0f;

    /** Each of red, green and blue moved towards white: 255 - (255 - c) * factor.
     */
    juce::Colour lightened (juce::Colour c, float factor)
    {
        const auto channel = [factor] (juce::uint8 v)
        {
            return static_cast<juce::uint8> (255.0f -
                                             (255.0f - static_cast<float> (v)) * factor);
        };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()),
                             channel (c.getBlue()), c.getAlpha());
    }

    juce::Colour withAlpha (juce::Colour c, int alpha)
    {
        return c.withAlpha (static_cast<juce::uint8> (alpha));
    }

    /** A polyline that leaves out points which are not finite. */
    struct Polyline
    {
        juce::Path path;
        bool started = false;

        void add (juce::Point<float> point)
        {
            if (! point.isFinite())
                return;

            if (started)
                path.lineTo (point);
            else
                path.startNewSubPath (point);
            started = true;
        }
    };

    /** The curve of a response over the plot, every 2 pixels, each point held to
       the plot; it stops short of half the rate and leaves out points that are not
       finite. */
    juce::Path eqCurvePath (juce::Rectangle<float> plot, double sampleRate,
                            double fullScaleDb,
                            const std::function<double (double)>& responseDb)
    {
        Polyline line;
        const auto highest = highestCurveFrequency (sampleRate);

        for (float x = 0.0f; x <= plot.getWidth(); x += curveStepPx)
        {
            const auto f = geometry::frequencyForX (plot, plot.getX() + x);
            if (f >= highest)
                break;

            const auto y = geometry::yForLevel (plot, responseDb (f), fullScaleDb);
            if (std::isfinite (y))
                line.add ({plot.getX() + x, juce::jlimit (plot.getY(), plot.getBottom(), y)});
        }

        return line.path;
    }

    /** The other set's curve, when the sets are independent, under the shown set's. */
    template <typename Curve>
    void drawSetCurves (juce::Graphics& g, juce::Rectangle<float> plot, double sampleRate, double fullScaleDb,
                        const Curve& shown, const std::optional<Curve>& other)
    {
        const auto draw = [&] (const Curve& curve, juce::Colour colour, float thickness)
        {
            g.setColour (colour);
            g.strokePath (eqCurvePath (plot, sampleRate, fullScaleDb, [&curve] (double f)
                                       { return curve.responseDb (f); }),
                          juce::PathStrokeType (thickness));
        };

        if (other.has_value())
            draw (*other, withAlpha (Palette::textDim, 115), 1.0f);
        draw (shown, Palette::accent, 1.5f);
    }

    /** For f >= 1000 the kilohertz with two decimals and "k", else the nearest
     * whole hertz. */
    juce::String frequencyText (double freqHz)
    {
        return freqHz >= 1000.0 ? juce::String (freqHz / 1000.0, 2) + "k"
                                : juce::String (juce::roundToInt (freqHz));
    }

    juce::String signedText (double value, const juce::String& number)
    {
        return (value >= 0.0 ? "+" : "") + number;
    }
} // namespace

//==============================================================================
void ZolvanDisplay::paint (juce::Graphics& g)
{
    const auto layout = geometry::frameLayout (static_cast<float> (getWidth()),
                                               static_cast<float> (getHeight()));

    g.setColour (Palette::screen);
    g.fillRoundedRectangle (layout.screen, cornerRadius);
    g.setColour (frameColour);
    g.drawRoundedRectangle (layout.outline, cornerRadius, 1.0f);

    if (! powered)
        return;

    switch (dispMode)
    {
        case static_cast<int> (DispMode::compCurve):
            paintCompCurveView (g, layout.plot, layout.titleStrip);
            break;
        case static_cast<int> (DispMode::grHistory):
            paintGrHistoryView (g, layout.plot, layout.titleStrip);
            break;
        case static_cast<int> (DispMode::scEq):
            paintScEqView (g, layout.plot, layout.titleStrip);
            break;
        default:
            paintDeqView (g, layout.plot, layout.titleStrip);
            break;
    }
}

void ZolvanDisplay::paintTitle (juce::Graphics& g, juce::Rectangle<float> area,
                                const juce::String& title)
{
    g.setColour (Palette::text);
    g.setFont (makeUiFont (10.0f, true));
    g.drawText (title, area, juce::Justification::centred, true);
}

void ZolvanDisplay::paintSetTabs (juce::Graphics& g)
{
    if (! setsAreIndependent())
        return;

    const auto midSide =
        processor.getStereoMode() == static_cast<int> (StereoMode::midSide);
    const std::array<juce::String, 2> labels{midSide ? "M" : "L",
                                             midSide ? "S" : "R"};
    g.setFont (makeUiFont (8.0f, true));

    for (int set = 0; set < 2; ++set)
    {
        const auto box = geometry::setTabBox (titleStrip, set);

        if (set == shownSet)
        {
            g.setColour (Palette::grid);
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (Palette::amber);
        }
        else
        {
            g.setColour (withAlpha (Palette::textDim, 178));
        }

        g.drawText (labels[static_cast<size_t> (set)], box,
                    juce::Justification::centred, true);
    }
}

void ZolvanDisplay::drawToggleBox (juce::Graphics& g, juce::Rectangle<float> box,
                                   const juce::String& label, bool on,
                                   juce::Colour onColour)
{
    if (on)
    {
        g.setColour (Palette::grid);
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (onColour);
    }
    else
    {
        g.setColour (withAlpha (Palette::textDim, 178));
    }

    g.drawText (label, box, juce::Justification::centred, true);
}

//==============================================================================
void ZolvanDisplay::paintCompCurveView (juce::Graphics& g,
                                        juce::Rectangle<float> plot,
                                        juce::Rectangle<float> strip)
{
    titleStrip = strip;
    const auto left = plot.getX(), width = plot.getWidth(),
               height = plot.getHeight(), bottom = plot.getBottom();
    const auto xOf = [&] (double db)
    {
        return left +
               static_cast<float> ((db - curveFloorDb) / -curveFloorDb) * width;
    };
    const auto yOf = [&] (double db)
    {
        return bottom -
               static_cast<float> ((db - curveFloorDb) / -curveFloorDb) * height;
    };

    g.setColour (withAlpha (Palette::grid, 128));
    for (const auto level : curveGridDb)
    {
        g.drawVerticalLine (static_cast<int> (xOf (level)), plot.getY(), bottom);
        g.drawHorizontalLine (static_cast<int> (yOf (level)), left, plot.getRight());
    }

    g.setColour (withAlpha (Palette::textDim, 89));
    g.drawLine (left, bottom, left + width, bottom - height, 1.0f);

    const auto curve = CompressionCurve::ofSet (processor, shownSet);
    Polyline line;
    for (int level = static_cast<int> (curveFloorDb); level <= 0; ++level)
    {
        const auto in = static_cast<double> (level);
        line.add ({xOf (in), yOf (in - curve.reductionDb (in))});
    }

    {
        // A negative ratio drives the output far below the plot; the curve ends at
        // its edge.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.expanded (1.0f).getSmallestIntegerContainer());
        g.setColour (Palette::accent);
        g.strokePath (line.path, juce::PathStrokeType (1.6f));
    }

    const auto inputDb =
        static_cast<double> (currentValue (parameterOfShownSet ("input"))) +
        processor.channelMeters[static_cast<size_t> (shownSet)].inputPeakDb.load();
    if (inputDb > operatingPointThresholdDb)
    {
        const auto outputDb = inputDb - curve.reductionDb (inputDb);
        const auto inside = inputDb >= curveFloorDb && inputDb <= 0.0 &&
                            outputDb >= curveFloorDb && outputDb <= 0.0;
        const auto centre =
            juce::Point<float>{xOf (std::clamp (inputDb, curveFloorDb, 0.0)),
                               yOf (std::clamp (outputDb, curveFloorDb, 0.0))};
        g.setColour (inside ? Palette::amber : withAlpha (Palette::amber, 115));
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
    }

    paintSetTabs (g);
    paintTitle (g, titleStrip, "COMP CURVE");
}

void ZolvanDisplay::paintGrHistoryView (juce::Graphics& g,
                                        juce::Rectangle<float> plot,
                                        juce::Rectangle<float> strip)
{
    titleStrip = strip;
    const auto scaleWidth = std::min (plot.getWidth(), 18.0f);
    const auto x0 = plot.getX() + scaleWidth;
    const auto traceWidth = plot.getWidth() - scaleWidth;
    const auto bottom = plot.getBottom(), height = plot.getHeight();
    const auto xOf = [&] (size_t i)
    {
        return x0 + static_cast<float> (i) * traceWidth /
                        static_cast<float> (historyLength - 1);
    };
    const auto yOf = [&] (float fraction)
    {
        return bottom - juce::jlimit (0.0f, 1.0f, fraction) * height;
    };

    g.setFont (makeUiFont (7.5f, false));
    for (const auto n : historyScaleDb)
    {
        const auto y =
            yOf ((static_cast<float> (n) + historyRangeDb) / historyRangeDb);
        g.setColour (n == 0 ? lightened (Palette::grid, 1.0f / 1.3f) : Palette::grid);
        g.drawHorizontalLine (static_cast<int> (y), x0, x0 + traceWidth);
        g.setColour (Palette::textDim);
        g.drawText (
            juce::String (n),
            juce::Rectangle<float> (plot.getX(), y - 5.0f, scaleWidth - 2.0f, 10.0f),
            juce::Justification::centredRight, true);
    }

    const auto& inputs = inputRmsHistory[static_cast<size_t> (shownSet)];
    const auto& reductions = grHistory[static_cast<size_t> (shownSet)];
    juce::Path inputTrace, reductionTrace;

    for (size_t i = 0; i < historyLength; ++i)
    {
        const juce::Point<float> in{
            xOf (i), yOf ((inputs[i] + historyRangeDb) / historyRangeDb)};
        const juce::Point<float> gr{
            xOf (i), yOf ((historyRangeDb - reductions[i]) / historyRangeDb)};
        if (i == 0)
        {
            inputTrace.startNewSubPath (in);
            reductionTrace.startNewSubPath (gr);
        }
        else
        {
            inputTrace.lineTo (in);
            reductionTrace.lineTo (gr);
        }
    }

    g.setColour (withAlpha (Palette::textDim, 191));
    g.strokePath (inputTrace, juce::PathStrokeType (1.0f));

    auto area = reductionTrace;
    area.lineTo (x0 + traceWidth, plot.getY());
    area.lineTo (x0, plot.getY());
    area.closeSubPath();
    g.setColour (withAlpha (Palette::red, 31));
    g.fillPath (area);
    g.setColour (withAlpha (Palette::red, 230));
    g.strokePath (reductionTrace, juce::PathStrokeType (1.4f));

    g.setFont (makeUiFont (10.0f, true));
    g.drawText (
        juce::String (reductions.back(), 1),
        juce::Rectangle<float> (x0 + 3.0f, 9.0f, std::max (traceWidth - 6.0f, 0.0f),
                                std::min (std::max (height - 6.0f, 0.0f), 12.0f)),
        juce::Justification::topRight, true);

    paintSetTabs (g);
    paintTitle (g, titleStrip, "GR HISTORY");
    g.setColour (Palette::textDim);
    g.setFont (makeUiFont (7.5f, false));
    g.drawText ("3 s", titleStrip, juce::Justification::centredRight, true);
}

//==============================================================================
void ZolvanDisplay::paintEqGrid (juce::Graphics& g,
                                 juce::Rectangle<float> plot)
{
    g.setColour (withAlpha (Palette::grid, 128));
    for (const auto f : eqGridHz)
        g.drawVerticalLine (static_cast<int> (geometry::xForFrequency (plot, f)),
                            plot.getY(), plot.getBottom());

    g.setColour (lightened (Palette::grid, 0.8f));
    g.drawHorizontalLine (static_cast<int> (plot.getCentreY()), plot.getX(),
                          plot.getRight());
}

void ZolvanDisplay::paintHandle (juce::Graphics& g, juce::Point<float> centre,
                                 bool inUse, bool held)
{
    g.setColour (Palette::screen);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
    g.setColour (inUse || held ? Palette::amber
                               : withAlpha (Palette::textDim, 178));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (centre));

    if (held)
    {
        g.setColour (Palette::text);
        g.drawEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre),
                       1.2f);
    }
}

void ZolvanDisplay::paintReadOut (juce::Graphics& g,
                                  juce::Rectangle<float> strip,
                                  const juce::String& text)
{
    const auto box = juce::Rectangle<float> (readOutWidth, strip.getHeight())
                         .withCentre (strip.getCentre());
    g.setColour (Palette::screen);
    g.fillRect (box);
    g.setColour (Palette::amber);
    g.setFont (makeUiFont (8.0f, false));
    g.drawText (text, box, juce::Justification::centred, true);
}

void ZolvanDisplay::paintScEqView (juce::Graphics& g,
                                   juce::Rectangle<float> plot,
                                   juce::Rectangle<float> strip)
{
    scEqPlot = plot;
    titleStrip = strip;
    const auto rate = displaySampleRate (processor);
    paintEqGrid (g, plot);

    const auto& spectrum = analyser.getSpectrumDb();
    Polyline spectrumLine;
    for (int i = 1; i < DisplayAnalyser::numBins; ++i)
    {
        const auto f = i * rate / DisplayAnalyser::fftSize;
        if (f >= lowestHz && f <= highestHz)
            spectrumLine.add ({geometry::xForFrequency (plot, f),
                               plot.getBottom() - (spectrum[static_cast<size_t> (i)] + spectrumRangeDb) / spectrumRangeDb * plot.getHeight()});
    }

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());
        g.setColour (withAlpha (Palette::blue, 140));
        g.strokePath (spectrumLine.path, juce::PathStrokeType (1.0f));
    }

    const auto independent = setsAreIndependent();
    const auto shown = SidechainEqCurve::ofSet (processor, shownSet, rate);
    drawSetCurves (g, plot, rate, scEqFullScaleDb, shown,
                   independent ? std::optional<SidechainEqCurve> (SidechainEqCurve::ofSet (processor, 1 - shownSet, rate))
                               : std::nullopt);

    for (int band = 0; band < 4; ++band)
        paintHandle (g, scEqHandle (shown, band),
                     shown.active[static_cast<size_t> (band)], band == heldBand);

    if (! independent)
        paintTitle (g,
                    {strip.getX() + 2.0f, strip.getY(),
                     std::max (std::max (strip.getWidth() - 63.0f, 0.0f) - 2.0f, 0.0f),
                     strip.getHeight()},
                    "SC EQ");
    paintSetTabs (g);

    g.setFont (makeUiFont (8.0f, true));
    drawToggleBox (g, geometry::extBox (strip), "EXT",
                   currentValue (parameterOfShownSet ("scSource")) > 0.5f,
                   Palette::amber);
    drawToggleBox (g, geometry::soloBox (strip), "SOLO",
                   processor.scSoloActive.load(), Palette::red);

    if (heldBand >= 0)
    {
        const auto i = static_cast<size_t> (heldBand);
        paintReadOut (
            g, strip,
            frequencyText (shown.freqHz[i]) + "Hz " +
                signedText (shown.gainDb[i], juce::String (shown.gainDb[i], 1)) +
                "dB");
    }
    else if (highlightTicks > 0 && highlightBand >= 0 && highlightBand < 4)
    {
        paintReadOut (
            g, strip,
            "Q " + juce::String (currentValue (scEqBand (highlightBand).shape), 1));
    }
}

void ZolvanDisplay::paintDeqView (juce::Graphics& g, juce::Rectangle<float> plot,
                                  juce::Rectangle<float> strip)
{
    deqPlot = plot;
    titleStrip = strip;
    const auto rate = displaySampleRate (processor);
    paintEqGrid (g, plot);

    const auto independent = setsAreIndependent();
    const auto shown = DynamicEqCurve::ofSet (processor, shownSet, rate);
    drawSetCurves (g, plot, rate, deqFullScaleDb, shown,
                   independent ? std::optional<DynamicEqCurve> (DynamicEqCurve::ofSet (processor, 1 - shownSet, rate))
                               : std::nullopt);

    g.setColour (withAlpha (Palette::red, 217));
    for (size_t band = 0; band < 3; ++band)
    {
        const auto gainDb =
            processor.deqBandGainDb[static_cast<size_t> (shownSet) * 3 + band]
                .load();
        const auto y =
            juce::jlimit (plot.getY(), plot.getBottom(),
                          geometry::yForLevel (plot, gainDb, deqFullScaleDb));
        const auto x = geometry::xForFrequency (plot, shown.settings[band].freqHz);
        if (std::isfinite (y) && std::isfinite (x))
            g.fillRect (juce::Rectangle<float> (5.0f, 2.5f).withCentre ({x, y}));
    }

    for (int band = 0; band < 3; ++band)
        paintHandle (g, deqHandle (shown, band),
                     std::abs (shown.settings[static_cast<size_t> (band)].amount) >
                         0.5,
                     band == heldBand);

    if (! independent)
        paintTitle (g, strip, "D-EQ");
    paintSetTabs (g);

    if (heldBand >= 0)
    {
        const auto& s = shown.settings[static_cast<size_t> (heldBand)];
        paintReadOut (
            g, strip,
            frequencyText (s.freqHz) + "Hz " +
                signedText (s.amount, juce::String (juce::roundToInt (s.amount))) +
                "%");
    }
    else if (highlightTicks > 0 && highlightBand >= 0 && highlightBand < 3)
    {
        const auto parameters = deqBand (highlightBand);
        if (highlightIsSpeed)
        {
            const auto& names = choiceLists.deqSpeedChoices;
            paintReadOut (g, strip,
                          "Spd " + names[juce::jlimit (0, names.size() - 1,
                                                       juce::roundToInt (currentValue (
                                                           parameters.speed)))]);
        }
        else
        {
            paintReadOut (g, strip,
                          "Rng " + juce::String (currentValue (parameters.shape), 1) +
                              "dB");
        }
    }
}
} // namespace zolvan
