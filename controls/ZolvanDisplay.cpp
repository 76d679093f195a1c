/*
 * Shows one of four views chosen by the dispMode parameter: the compression curve, the
 * gain-reduction history, the sidechain EQ with its spectrum, or the dynamic EQ. A 33 ms timer
 * calls updateDisplay. There, readTick shifts the meter histories, feeds the analyser and settles
 * which set is shown. currentlyShown then builds a snapshot of everything the view would draw, and
 * a repaint is asked for only when that snapshot differs from the last one painted. The
 * constructor resolves, once, the parameter pointers each view draws for set A and set B. The
 * mouse handlers pick the set tab, drag EQ handles inside a change gesture held from press to
 * release, cycle the speed, reset values and step the Q or range. The display sets the processor's
 * analyserEnabled and scSoloActive flags and clears both on destruction.
 */
#include "ZolvanDisplay.h"

#include "ChannelMode.h"
#include "DisplayCurves.h"
#include "DisplayGeometry.h"

#include "../processor/Parameters.h"
#include "../processor/ZolvanProcessor.h"

#include <algorithm>
#include <cmath>

namespace zolvan
{
namespace geometry = displayGeometry;

namespace
{
    // The timer period also serves as the unit of highlightLength: 30 ticks of 33 ms is about one
    // second.
    constexpr int tickMs = 33;
    constexpr int highlightLength =
        30; // ticks a read-out stays after a range, Q or speed change
    // Histories start at this level, and the RMS positions are measured up from it.
    constexpr float historyFloorDb = -40.0f;
    // The sidechain EQ plot spans ±12 dB, and the dynamic EQ plot spans ±24 dB.
    constexpr double scEqFullScaleDb = 12.0;
    constexpr double deqFullScaleDb = 24.0;
    constexpr double deqSmallestRangeDb =
        0.5; // a range of 0 still lets the handle move

    // Joined as "deq" + band + suffix, for example "deqLfAmt" or "deqHfSpeed".
    constexpr std::array<const char*, 3> deqBandNames{"Lf", "Mf", "Hf"};

    using geometry::curveFloorDb, geometry::operatingPointThresholdDb, geometry::historyRangeDb,
        geometry::spectrumRangeDb, geometry::lowestHz, geometry::highestHz;

    int modeOf (const ZolvanProcessor& processor)
    {
        return choiceIndexFromRaw (
            processor.apvts.getRawParameterValue (ids::dispMode)->load(), 4);
    }

    // Amount is a percentage of the band's range. For example, amount 50 with range 6 puts the
    // handle at 3 dB, and with range 0 the floor of 0.5 puts it at 0.25 dB. The amount is clamped
    // to ±100 first.
    double deqHandleLevelDb (const DeqBandSettings& band)
    {
        return std::clamp (band.amount, -100.0, 100.0) / 100.0 *
               std::max (band.rangeDb, deqSmallestRangeDb);
    }

    /** What a view draws, by the IDs of set A ("B" appended for set B). */
    struct DrawnIds
    {
        // curve lists the parameters the curve depends on, and shownOnly lists those drawn beside
        // it.
        juce::StringArray curve, shownOnly;
        bool unitVoicesTheCurve = false; // the global "revision"
        // When the sets are independent, the other set's curve is drawn as well, so its values are
        // compared too.
        bool drawsOtherSetsCurve = false;
    };

    // Holds set-A IDs only, and the constructor appends "B" for set B. For the sidechain EQ, the
    // name loop is outer, so the order is scHpf, then scEqFreq1 to scEqFreq4, then the gains, then
    // the Qs: 13 IDs in all. For the dynamic EQ, each band contributes Amt, Freq and Range.
    DrawnIds drawnIdsOf (DispMode view)
    {
        DrawnIds drawn;
        switch (view)
        {
            case DispMode::compCurve:
                drawn.curve = {"ratio", "grLimit", "threshold", "input"};
                drawn.unitVoicesTheCurve = true;
                break;
            case DispMode::grHistory:
                break; // the meters' histories only
            case DispMode::scEq:
                drawn.curve.add ("scHpf");
                for (const auto* name : {"scEqFreq", "scEqGain", "scEqQ"})
                    for (int band = 1; band <= 4; ++band)
                        drawn.curve.add (name + juce::String (band));
                drawn.shownOnly = {"scSource"};
                drawn.drawsOtherSetsCurve = true;
                break;
            case DispMode::dynamicEq:
                for (const auto* band : deqBandNames)
                {
                    for (const auto* name : {"Amt", "Freq", "Range"})
                        drawn.curve.add (juce::String ("deq") + band + name);
                    drawn.shownOnly.add (juce::String ("deq") + band + "Speed");
                }
                drawn.unitVoicesTheCurve = true;
                drawn.drawsOtherSetsCurve = true;
                break;
        }
        return drawn;
    }
} // namespace

ZolvanDisplay::ZolvanDisplay (ZolvanProcessor& p) :
    processor (p), dispMode (modeOf (p))
{
    for (auto& history : inputRmsHistory)
        history.fill (historyFloorDb);

    // Each index is cast to a DispMode, so the array follows the enum's order.
    for (size_t view = 0; view < drawnParameters.size(); ++view)
    {
        const auto ids = drawnIdsOf (static_cast<DispMode> (view));
        auto& drawn = drawnParameters[view];
        drawn.drawsOtherSetsCurve = ids.drawsOtherSetsCurve;

        for (size_t set = 0; set < 2; ++set)
        {
            const auto add = [this, set] (auto& list, const juce::String& id)
            {
                // An ID missing from the state asserts in debug builds and is skipped otherwise,
                // so that set's list simply holds fewer values.
                auto* parameter = processor.apvts.getParameter (set == 1 ? id + "B" : id);
                jassert (parameter != nullptr);
                if (parameter != nullptr)
                    list[set].push_back (parameter);
            };
            for (const auto& id : ids.curve)
                add (drawn.curve, id);
            for (const auto& id : ids.shownOnly)
                add (drawn.shownOnly, id);
            if (ids.unitVoicesTheCurve)
            {
                // The unit is one parameter for both sets, so it has no "B" twin to look up.
                auto* revision = processor.apvts.getParameter (ids::revision);
                jassert (revision != nullptr);
                if (revision != nullptr)
                    drawn.curve[set].push_back (revision);
            }
        }
    }

    // Not opaque, so the parent paints whatever this component leaves uncovered.
    setOpaque (false);
    startTimer (tickMs);
}

ZolvanDisplay::~ZolvanDisplay()
{
    // Ends any gesture a drag left open, so the host never sees a begin without an end. The
    // analyser and solo flags are then cleared, so neither stays set once nothing shows them.
    endPendingGestures();
    heldBand = -1;
    processor.analyserEnabled.exchange (false);
    processor.scSoloActive.exchange (false);
    stopTimer();
}

//==============================================================================
juce::RangedAudioParameter*
ZolvanDisplay::parameterOfShownSet (const juce::String& id) const
{
    // Set B's parameters carry a "B" suffix on the set-A ID.
    return processor.apvts.getParameter (shownSet == 1 ? id + "B" : id);
}

// Bands are 0-based here and 1-based in the IDs, so band 0 maps to "scEqFreq1". The Q fills the
// shape slot, and there is no speed.
ZolvanDisplay::BandParameters ZolvanDisplay::scEqBand (int band) const
{
    const auto n = juce::String (band + 1);
    return {parameterOfShownSet ("scEqFreq" + n),
            parameterOfShownSet ("scEqGain" + n), parameterOfShownSet ("scEqQ" + n),
            nullptr};
}

ZolvanDisplay::BandParameters ZolvanDisplay::deqBand (int band) const
{
    // The band is clamped to 0–2, so an index out of range maps to the nearest edge band. The
    // range fills the shape slot and the amount fills the value slot.
    const auto prefix =
        juce::String ("deq") +
        deqBandNames[static_cast<size_t> (juce::jlimit (0, 2, band))];
    return {parameterOfShownSet (prefix + "Freq"),
            parameterOfShownSet (prefix + "Amt"),
            parameterOfShownSet (prefix + "Range"),
            parameterOfShownSet (prefix + "Speed")};
}

float ZolvanDisplay::currentValue (
    const juce::RangedAudioParameter* parameter) noexcept
{
    // Returns the parameter's real-world value, and 0 when there is no parameter.
    return parameter != nullptr
               ? parameter->convertFrom0to1 (parameter->getValue())
               : 0.0f;
}

// Writes without opening a gesture. Drags rely on the gesture opened by holdParameters. Non-finite
// values are dropped.
void ZolvanDisplay::writeValue (juce::RangedAudioParameter* parameter,
                                float value)
{
    if (parameter != nullptr && std::isfinite (value))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A one-off write wrapped in its own begin/end pair, for clicks, double-clicks and wheel steps.
void ZolvanDisplay::writeAsGesture (juce::RangedAudioParameter* parameter,
                                    float value)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    writeValue (parameter, value);
    parameter->endChangeGesture();
}

bool ZolvanDisplay::setsAreIndependent() const
{
    return isDualChannel (processor);
}

// Closes every gesture that was begun and then forgets the pointers, so calling this again does
// nothing.
void ZolvanDisplay::endPendingGestures()
{
    for (auto* parameter : {heldFrequencyParam, heldValueParam})
        if (parameter != nullptr)
            parameter->endChangeGesture();

    heldFrequencyParam = nullptr;
    heldValueParam = nullptr;
}

// The previous pair is closed first, so at most one pair of gestures is ever open.
void ZolvanDisplay::holdParameters (juce::RangedAudioParameter* frequency,
                                    juce::RangedAudioParameter* value)
{
    endPendingGestures();
    heldFrequencyParam = frequency;
    heldValueParam = value;

    for (auto* parameter : {heldFrequencyParam, heldValueParam})
        if (parameter != nullptr)
            parameter->beginChangeGesture();
}

// The read-out for this band shows for highlightLength ticks, counted down in readTick.
void ZolvanDisplay::highlight (int band, bool isSpeed)
{
    highlightBand = band;
    highlightTicks = highlightLength;
    highlightIsSpeed = isSpeed;
}

//==============================================================================
juce::Point<float> ZolvanDisplay::scEqHandle (const SidechainEqCurve& curve,
                                              int band) const
{
    const auto i = static_cast<size_t> (band);
    // x comes from the band's frequency, and y comes from its gain on the ±12 dB scale.
    return {geometry::xForFrequency (scEqPlot, curve.freqHz[i]),
            geometry::yForLevel (scEqPlot, curve.gainDb[i], scEqFullScaleDb)};
}

juce::Point<float> ZolvanDisplay::deqHandle (const DynamicEqCurve& curve,
                                             int band) const
{
    const auto& s = curve.settings[static_cast<size_t> (band)];
    return {geometry::xForFrequency (deqPlot, s.freqHz),
            geometry::yForLevel (deqPlot, deqHandleLevelDb (s), deqFullScaleDb)};
}

int ZolvanDisplay::scEqHandleAt (juce::Point<float> point) const
{
    // The curve is rebuilt from the shown set's current values. The first band within reach wins,
    // so overlapping handles pick the lower band.
    const auto curve = SidechainEqCurve::ofSet (processor, shownSet,
                                                displaySampleRate (processor));

    for (int band = 0; band < 4; ++band)
        if (scEqHandle (curve, band).getDistanceFrom (point) <= geometry::handleReach)
            return band;

    return -1;
}

int ZolvanDisplay::deqHandleAt (juce::Point<float> point) const
{
    const auto curve =
        DynamicEqCurve::ofSet (processor, shownSet, displaySampleRate (processor));

    for (int band = 0; band < 3; ++band)
        if (deqHandle (curve, band).getDistanceFrom (point) <= geometry::handleReach)
            return band;

    return -1;
}

int ZolvanDisplay::handleAt (juce::Point<float> point) const
{
    // Returns -1 in the curve and history views, which have no handles.
    if (dispMode == static_cast<int> (DispMode::scEq))
        return scEqHandleAt (point);

    if (dispMode == static_cast<int> (DispMode::dynamicEq))
        return deqHandleAt (point);

    return -1;
}

//==============================================================================
void ZolvanDisplay::timerCallback() { updateDisplay(); }

void ZolvanDisplay::readTick()
{
    // The view is re-read every tick, so a host or preset change of dispMode shows within one
    // tick.
    dispMode = modeOf (processor);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& meters = processor.channelMeters[ch];
        // Rotating left by one drops the oldest sample at the front and frees the back slot for
        // the newest.
        std::rotate (grHistory[ch].begin(), grHistory[ch].begin() + 1,
                     grHistory[ch].end());
        std::rotate (inputRmsHistory[ch].begin(), inputRmsHistory[ch].begin() + 1,
                     inputRmsHistory[ch].end());
        grHistory[ch].back() = meters.gainReductionDb.load();
        inputRmsHistory[ch].back() = meters.inputRmsDb.load();
    }

    // When the sets are linked, the display falls back to set A, but not while a handle is held,
    // so a drag in set B is not switched away mid-drag.
    if (! setsAreIndependent() && heldBand < 0)
        shownSet = 0;

    const auto showsScEq = dispMode == static_cast<int> (DispMode::scEq);
    // The analyser is enabled only while the sidechain EQ view is showing. Leaving that view also
    // turns off the solo.
    processor.analyserEnabled.exchange (showsScEq);

    if (showsScEq)
        analyser.update (
            processor.analyserRing[shownSet],
            processor.analyserWriteIndex.load (std::memory_order_relaxed));
    else
        processor.scSoloActive.exchange (false);

    // Counts the highlight down to 0.
    if (highlightTicks > 0)
        --highlightTicks;
}

// Returns whether a repaint was asked for. The first call always repaints, because painted is
// still false.
bool ZolvanDisplay::updateDisplay()
{
    readTick();
    auto shown = currentlyShown();
    if (painted && shown.showsTheSameAs (lastShown))
        return false;

    lastShown = std::move (shown);
    painted = true;
    repaint();
    return true;
}

bool ZolvanDisplay::Shown::showsTheSameAs (const Shown& other) const noexcept
{
    // Layout and state integers and parameter values must match exactly, while positions may
    // differ by up to the tolerance.
    if (states != other.states || parameters.size() != other.parameters.size() || positions.size() != other.positions.size() || ! juce::exactlyEqual (sampleRate, other.sampleRate))
        return false;

    for (size_t i = 0; i < parameters.size(); ++i)
        if (! juce::exactlyEqual (parameters[i], other.parameters[i]))
            return false;

    // A sixteenth of a layout unit: below what antialiasing shows at any window scale the
    // options offer, and above the wobble a steady signal gives the meters.
    constexpr float tolerance = 1.0f / 16.0f;
    for (size_t i = 0; i < positions.size(); ++i)
        if (! (std::abs (positions[i] - other.positions[i]) <= tolerance))
            return false;

    return true;
}

ZolvanDisplay::Shown ZolvanDisplay::currentlyShown() const
{
    Shown shown;
    const auto independent = setsAreIndependent();
    // The integers hold the size, power, view, shown set, held band, independence, stereo mode,
    // solo flag, and the highlighted band with its kind. A change in any of them forces a repaint.
    shown.states = {getWidth(), getHeight(), powered ? 1 : 0, dispMode, shownSet, heldBand, independent ? 1 : 0,
                    processor.getStereoMode(), processor.scSoloActive.load() ? 1 : 0,
                    highlightTicks > 0 ? highlightBand : -1, highlightIsSpeed ? 1 : 0};

    // While unpowered, only these integers are compared, so parameter moves do not repaint.
    if (! powered)
        return shown;

    // Only what this view draws: the host's gain-reduction meter, for one, moves with every
    // block and is drawn by none of them.
    const auto set = static_cast<size_t> (shownSet);
    const auto& drawn = drawnParameters[static_cast<size_t> (dispMode)];
    const auto addValues = [&shown] (const std::vector<const juce::AudioProcessorParameter*>& parameters)
    {
        for (const auto* parameter : parameters)
            shown.parameters.push_back (parameter->getValue());
    };
    addValues (drawn.curve[set]);
    addValues (drawn.shownOnly[set]);
    if (independent && drawn.drawsOtherSetsCurve)
        addValues (drawn.curve[1 - set]);

    // The EQ views' curves near the top octave, and where the spectrum's bins sit, follow the rate.
    if (dispMode == static_cast<int> (DispMode::scEq) || dispMode == static_cast<int> (DispMode::dynamicEq))
        shown.sampleRate = displaySampleRate (processor);

    const auto plot = geometry::frameLayout (static_cast<float> (getWidth()), static_cast<float> (getHeight())).plot;
    // Positions are clamped to a unit beyond the plot: anything further out is not seen.
    const auto clampY = [&plot] (float y)
    { return std::isfinite (y) ? juce::jlimit (plot.getY() - 1.0f, plot.getBottom() + 1.0f, y) : plot.getBottom() + 1.0f; };

    switch (dispMode)
    {
        case static_cast<int> (DispMode::compCurve):
        {
            // The operating point is the input parameter plus the measured input peak, and the
            // output is that less the curve's reduction. The state is 0 below
            // operatingPointThresholdDb, 1 when visible but outside the [curveFloorDb, 0] square,
            // and 2 when inside it.
            const auto inputDb = static_cast<double> (currentValue (parameterOfShownSet ("input"))) + processor.channelMeters[set].inputPeakDb.load();
            const auto curve = CompressionCurve::ofSet (processor, shownSet);
            const auto outputDb = inputDb - curve.reductionDb (inputDb);
            const auto visible = inputDb > operatingPointThresholdDb;
            const auto inside = inputDb >= curveFloorDb && inputDb <= 0.0 && outputDb >= curveFloorDb && outputDb <= 0.0;
            shown.states.push_back (visible ? (inside ? 2 : 1) : 0);
            if (visible)
            {
                // This gives a fraction of the plot's width or height. With a floor of -60, for
                // example, an input of -30 gives -0.5 × the width. The sign does not matter,
                // because only differences are compared.
                shown.positions.push_back (static_cast<float> (std::clamp (inputDb, curveFloorDb, 0.0) / -curveFloorDb) * plot.getWidth());
                shown.positions.push_back (static_cast<float> (std::clamp (outputDb, curveFloorDb, 0.0) / -curveFloorDb) * plot.getHeight());
            }
            break;
        }
        case static_cast<int> (DispMode::grHistory):
        {
            // The RMS is shifted so that -40 dB sits at 0. Both traces are clamped to one dB
            // beyond the range before being scaled.
            const auto perDb = plot.getHeight() / historyRangeDb;
            for (size_t i = 0; i < historyLength; ++i)
            {
                shown.positions.push_back (juce::jlimit (-1.0f, historyRangeDb + 1.0f, inputRmsHistory[set][i] - historyFloorDb) * perDb);
                shown.positions.push_back (juce::jlimit (-1.0f, historyRangeDb + 1.0f, grHistory[set][i]) * perDb);
            }
            // The newest reduction is rounded to 0.1 dB, so a read-out change repaints even when
            // no trace moved past the tolerance. For example, 3.46 dB becomes 35.
            shown.states.push_back (juce::roundToInt (grHistory[set].back() * 10.0f));
            break;
        }
        case static_cast<int> (DispMode::scEq):
        {
            const auto rate = displaySampleRate (processor);
            const auto& spectrum = analyser.getSpectrumDb();
            // Bin 0 (DC) is skipped. Bin i sits at i × rate / fftSize Hz, and only bins inside the
            // plotted frequency span are compared.
            for (int i = 1; i < DisplayAnalyser::numBins; ++i)
            {
                const auto f = i * rate / DisplayAnalyser::fftSize;
                if (f >= lowestHz && f <= highestHz)
                    shown.positions.push_back (clampY (plot.getBottom() - (spectrum[static_cast<size_t> (i)] + spectrumRangeDb) / spectrumRangeDb * plot.getHeight()));
            }
            break;
        }
        default:
            for (size_t band = 0; band < 3; ++band)
                shown.positions.push_back (clampY (geometry::yForLevel (plot, processor.deqBandGainDb[set * 3 + band].load(), deqFullScaleDb)));
            break;
    }

    return shown;
}

//==============================================================================
void ZolvanDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Any press first closes a gesture left open and drops the held band.
    endPendingGestures();
    heldBand = -1;

    if (! powered)
        return;

    const auto point = e.position;
    const auto showsScEq = dispMode == static_cast<int> (DispMode::scEq);
    const auto showsDeq = dispMode == static_cast<int> (DispMode::dynamicEq);

    if (e.mods.isRightButtonDown())
    {
        if (! showsDeq)
            return;

        const auto band = deqHandleAt (point);
        if (band < 0)
            return;

        auto* speed = deqBand (band).speed;
        // Steps to the next speed choice and wraps around. With three choices, for example, choice
        // 2 goes to 0.
        const auto next = (juce::roundToInt (currentValue (speed)) + 1) %
                          choiceLists.deqSpeedChoices.size();
        writeAsGesture (speed, static_cast<float> (next));
        highlight (band, true);
        repaint();
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    // The A/B tabs exist only when the sets are independent. A click on a tab switches the shown
    // set and does nothing else.
    if (setsAreIndependent())
    {
        for (int set = 0; set < 2; ++set)
        {
            if (geometry::setTabBox (titleStrip, set).contains (point))
            {
                shownSet = set;
                repaint();
                return;
            }
        }
    }

    if (showsDeq)
    {
        // Alt held grabs nothing.
        if (! e.mods.isAltDown())
            holdHandleAt (point);
        return;
    }

    if (showsScEq)
    {
        if (geometry::extBox (titleStrip).contains (point))
        {
            auto* source = parameterOfShownSet ("scSource");
            // Flips the source parameter between 0 and 1, splitting at 0.5.
            writeAsGesture (source, currentValue (source) > 0.5f ? 0.0f : 1.0f);
            repaint();
            return;
        }

        if (geometry::soloBox (titleStrip).contains (point))
        {
            // Toggles the processor's solo flag.
            processor.scSoloActive.exchange (! processor.scSoloActive.load());
            repaint();
            return;
        }

        if (! e.mods.isAltDown())
            holdHandleAt (point);
    }
}

// The gestures begun here stay open through the drag until mouseUp, or the next press, ends them.
void ZolvanDisplay::holdHandleAt (juce::Point<float> point)
{
    const auto band = handleAt (point);
    if (band < 0)
        return;

    heldBand = band;
    const auto parameters = dispMode == static_cast<int> (DispMode::dynamicEq) ? deqBand (band) : scEqBand (band);
    holdParameters (parameters.frequency, parameters.value);
    repaint();
}

void ZolvanDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // The drag acts only if the press grabbed a band with both of its parameters.
    if (! powered || heldBand < 0 || heldFrequencyParam == nullptr ||
        heldValueParam == nullptr)
        return;

    const auto showsDeq = dispMode == static_cast<int> (DispMode::dynamicEq);
    const auto plot = showsDeq ? deqPlot : scEqPlot;
    const auto level = geometry::levelForY (
        plot, e.position.y, showsDeq ? deqFullScaleDb : scEqFullScaleDb);

    // When no level comes back for this y, the drag writes nothing.
    if (! level.has_value())
        return;

    // The frequency follows x and is clamped to the held parameter's own range.
    const auto& frequencyRange = heldFrequencyParam->getNormalisableRange();
    const auto frequency = juce::jlimit (
        frequencyRange.start, frequencyRange.end,
        static_cast<float> (geometry::frequencyForX (plot, e.position.x)));
    float value;

    if (showsDeq)
    {
        // This inverts deqHandleLevelDb: 3 dB with a range of 6, for example, gives amount 50. The
        // range's 0.5 floor matches the one used when drawing.
        const auto range =
            std::max (static_cast<double> (currentValue (deqBand (heldBand).shape)),
                      deqSmallestRangeDb);
        value =
            static_cast<float> (std::clamp (*level / range * 100.0, -100.0, 100.0));
    }
    else
    {
        value = static_cast<float> (
            std::clamp (*level, -scEqFullScaleDb, scEqFullScaleDb));
    }

    // These plain writes fall inside the gestures opened by holdParameters.
    writeValue (heldFrequencyParam, frequency);
    writeValue (heldValueParam, value);
    repaint();
}

void ZolvanDisplay::mouseUp (const juce::MouseEvent&)
{
    // When nothing is held, a release does not repaint.
    if (heldFrequencyParam == nullptr && heldValueParam == nullptr)
        return;

    endPendingGestures();
    heldBand = -1;
    repaint();
}

void ZolvanDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto showsScEq = dispMode == static_cast<int> (DispMode::scEq);
    const auto showsDeq = dispMode == static_cast<int> (DispMode::dynamicEq);

    if (! powered || ! (showsScEq || showsDeq))
        return;

    const auto band = handleAt (e.position);
    if (band < 0)
        return;

    // The first click of the double-click may have grabbed this handle and opened gestures, so
    // they are closed before the reset writes.
    endPendingGestures();
    heldBand = -1;

    const auto parameters = showsDeq ? deqBand (band) : scEqBand (band);

    // With Alt, the Q or range returns to its default and its read-out is highlighted. Without it,
    // the gain or amount is set to 0.
    if (e.mods.isAltDown())
    {
        if (auto* shape = parameters.shape)
            writeAsGesture (shape, shape->convertFrom0to1 (shape->getDefaultValue()));

        highlight (band, false);
    }
    else
    {
        writeAsGesture (parameters.value, 0.0f);
    }

    repaint();
}

void ZolvanDisplay::mouseWheelMove (const juce::MouseEvent& e,
                                    const juce::MouseWheelDetails& wheel)
{
    const auto showsDeq = dispMode == static_cast<int> (DispMode::dynamicEq);
    // Only a non-inertial wheel over a handle, while powered and not dragging, steps a value.
    // Anything else goes to the default handling.
    const auto band =
        powered && heldBand < 0 && ! wheel.isInertial ? handleAt (e.position) : -1;

    if (band < 0)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto delta = wheel.deltaY;
    // Shift turns a horizontal-only wheel into the step direction.
    if (juce::exactlyEqual (delta, 0.0f))
        delta = e.mods.isShiftDown() ? wheel.deltaX : 0.0f;
    if (wheel.isReversed)
        delta = -delta;

    int steps = 0;

    if (wheel.isSmooth)
    {
        // Fractional smooth deltas add up across events. The leftover is dropped when the pointer
        // moves to another band or the direction flips.
        if (band != wheelBand ||
            std::signbit (delta) != std::signbit (wheelRemainder))
            wheelRemainder = 0.0f;

        const auto accumulated = geometry::accumulateWheel (wheelRemainder, delta);
        steps = accumulated.steps;
        wheelRemainder = accumulated.remainder;
    }
    else if (delta > 0.0f)
    {
        steps = 1;
    }
    else if (delta < 0.0f)
    {
        steps = -1;
    }

    // The band is kept even when no whole step came out, so accumulation continues on the same
    // band.
    wheelBand = band;

    if (steps == 0)
        return;

    const auto fine = e.mods.isShiftDown();
    auto* shape = showsDeq ? deqBand (band).shape : scEqBand (band).shape;
    // Dynamic EQ range moves in 1 dB steps (0.25 with Shift) within 0–24. Sidechain Q moves in 0.4
    // steps (0.1 with Shift) within 0.1–24.
    const auto value =
        showsDeq ? geometry::steppedValue (currentValue (shape), steps,
                                           fine ? 0.25f : 1.0f, 0.0f, 24.0f)
                 : geometry::steppedValue (currentValue (shape), steps,
                                           fine ? 0.1f : 0.4f, 0.1f, 24.0f);
    writeAsGesture (shape, value);
    highlight (band, false);
    repaint();
}
} // namespace zolvan
