#pragma once

#include "DevicePixelCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace zolvan
{
class ZolvanProcessor;

/** The ballistic state of one level bar. */
struct BarState
{
    float peakDb = -100.0f;  // the displayed peak, dBFS
    float holdDb = -100.0f;  // the peak hold, dBFS
    float rmsDb = -100.0f;   // the smoothed RMS level, dBFS
    int32_t holdCounter = 0; // ticks since the hold was last raised
    bool clipped = false;    // latched when a peak reached 0 dBFS

    bool showsTheSameAs (const BarState& other) const noexcept;
};

/** One 33 ms tick of a bar for a published peak and RMS level (dBFS): an instant rise and a fall
    of 1.5 dB a tick for the peak, a hold of 28 ticks and then 0.8 dB a tick down to -60, the clip
    latch at 0 dBFS, and an RMS that rises halfway and falls 15 percent of the way a tick. */
BarState advanceBar (const BarState& bar, float peakDb, float rmsDb) noexcept;

/** Where the parts of one column of the bar meters sit. */
struct BarColumnLayout
{
    juce::Rectangle<float> frame;     // the whole column
    juce::Rectangle<float> topRow;    // clip lamps and read-out
    juce::Rectangle<float> bottomRow; // the title
    juce::Rectangle<float> scale;     // the scale labels, right of the bars
    juce::Rectangle<float> barArea;   // the bars, with their label row when there are two
    std::array<juce::Rectangle<float>, 2> bars{};
    std::array<juce::Rectangle<float>, 2> labels{}; // above each bar, when there are two
    int numBars = 1;
};

/** Column 0 ("IN"), 1 ("GR") or 2 ("OUT") of meters `width` x `height`, with one or two bars. */
BarColumnLayout barColumnLayout (int column, float width, float height, int numBars) noexcept;

/** The bar-meter block of the window's right column: "IN", "GR" and "OUT" columns, polling the
    processor's meters on its own 33 ms timer and repainting only when something shown changed.
    A click clears the clip latches and the holds. */
class ZolvanBarMeters : public juce::Component,
                        public juce::Timer
{
public:
    explicit ZolvanBarMeters (ZolvanProcessor& processor);
    ~ZolvanBarMeters() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** One tick of the ballistics from the processor's meters; returns whether anything shown
        changed (and a repaint was asked for). */
    bool updateMeters();

    /** Written by the editor from the bypass state: false draws empty columns. */
    bool powered = true;

    const BarState& getInputBar (int channel) const noexcept { return inputBars[static_cast<size_t> (channel & 1)]; }
    const BarState& getOutputBar (int channel) const noexcept { return outputBars[static_cast<size_t> (channel & 1)]; }
    float getGainReductionDb (int bar) const noexcept { return grDb[static_cast<size_t> (bar & 1)]; }
    bool hasTwoRows() const noexcept { return twoRows; }
    bool hasDualGainReduction() const noexcept { return dualGr; }
    bool hasMidSideLabels() const noexcept { return midSideLabels; }

    /** Frames, troughs and legends at device resolution, drawn once per layout and power state. */
    const DevicePixelCache& getStaticLayer() const noexcept { return staticLayer; }

private:
    /** What a paint shows: compared at every tick to decide whether to repaint. */
    struct Shown
    {
        std::array<BarState, 2> inputBars{}, outputBars{};
        std::array<float, 2> grDb{};
        bool powered = true, twoRows = false, dualGr = false, midSideLabels = false;

        bool operator== (const Shown& other) const noexcept;
    };

    void readLayoutFlags();
    Shown currentlyShown() const noexcept;
    /** Frames, troughs, channel labels, scales and titles: what changes only with the layout and the power. */
    void paintStaticLayer (juce::Graphics& g);
    /** Clip lamps, read-out and bars of a level column; of the gain-reduction column, bars and read-out. */
    void paintLevelColumn (juce::Graphics& g, int column, const std::array<BarState, 2>& bars);
    void paintGainReductionColumn (juce::Graphics& g);
    void paintChannelLabels (juce::Graphics& g, const BarColumnLayout& layout);
    void paintScaleLabel (juce::Graphics& g, const BarColumnLayout& layout, const juce::String& text, float y);

    ZolvanProcessor& processor;
    std::array<BarState, 2> inputBars{}, outputBars{};
    std::array<float, 2> grDb{};
    bool twoRows = false, dualGr = false, midSideLabels = false;
    Shown lastPainted;
    DevicePixelCache staticLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanBarMeters)
};
} // namespace zolvan
