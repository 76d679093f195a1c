#pragma once

#include "DisplayAnalyser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace zolvan
{
class ZolvanProcessor;
struct CompressionCurve;
struct SidechainEqCurve;
struct DynamicEqCurve;

/** The multi-mode screen of the window's right column: the compression curve, the gain-reduction
    history, the side-chain EQ over a live spectrum of the detector signal, and the dynamic EQ.
    The two EQ views edit their bands on the screen. Message thread only; the processor is read,
    except for its analyser and listen requests and parameter writes with host notification. */
class ZolvanDisplay : public juce::Component,
                      public juce::Timer
{
public:
    explicit ZolvanDisplay (ZolvanProcessor& processor);
    ~ZolvanDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** One 33 ms tick: reads the meters, the analyser and the parameters, and asks for a
        repaint only when what the view shows moved by more than a sliver of a pixel or
        changed otherwise. Returns whether it asked. */
    bool updateDisplay();

    /** Set by the editor from the bypass state: while false only the frame is drawn and the
        mouse is ignored. */
    bool powered = true;

    static constexpr int historyLength = 90;

    int getDispMode() const noexcept { return dispMode; }
    int getShownSet() const noexcept { return shownSet; }
    int getHeldBand() const noexcept { return heldBand; }
    const std::array<float, DisplayAnalyser::numBins>& getSpectrumDb() const noexcept { return analyser.getSpectrumDb(); }

private:
    /** What a paint shows, as the tick sees it: discrete states and parameter values
        compared exactly, live positions on the plot (in layout units) within a tolerance. */
    struct Shown
    {
        std::vector<int> states;
        std::vector<float> parameters;
        double sampleRate = 0.0; // the EQ views' curves and spectrum axis only
        std::vector<float> positions;

        bool showsTheSameAs (const Shown& other) const noexcept;
    };

    Shown currentlyShown() const;

    /** The parameters a view draws: those of a set's curve (the shown set's, and the other
        set's too where the view draws it while the sets are independent), and those only the
        shown set's handles, read-outs and toggles show. */
    struct DrawnParameters
    {
        std::array<std::vector<const juce::AudioProcessorParameter*>, 2> curve, shownOnly;
        bool drawsOtherSetsCurve = false;
    };

    /** The tick's reading: view, histories, analyser, listen request and read-out time. */
    void readTick();

    /** The parameters of one band of the shown set. */
    struct BandParameters
    {
        juce::RangedAudioParameter* frequency = nullptr;
        juce::RangedAudioParameter* value = nullptr; // side-chain EQ gain or dynamic-EQ amount
        juce::RangedAudioParameter* shape = nullptr; // side-chain EQ Q or dynamic-EQ range
        juce::RangedAudioParameter* speed = nullptr; // dynamic EQ only
    };

    juce::RangedAudioParameter* parameterOfShownSet (const juce::String& id) const;
    BandParameters scEqBand (int band) const;
    BandParameters deqBand (int band) const;
    static float currentValue (const juce::RangedAudioParameter* parameter) noexcept;
    static void writeValue (juce::RangedAudioParameter* parameter, float value);
    static void writeAsGesture (juce::RangedAudioParameter* parameter, float value);

    bool setsAreIndependent() const;
    void endPendingGestures();
    void holdParameters (juce::RangedAudioParameter* frequency, juce::RangedAudioParameter* value);
    void highlight (int band, bool isSpeed);
    void holdHandleAt (juce::Point<float> point); // the handle there, with its two parameters

    /** Where the handles of the shown set sit; -1 when none is within reach of the point. */
    juce::Point<float> scEqHandle (const SidechainEqCurve& curve, int band) const;
    juce::Point<float> deqHandle (const DynamicEqCurve& curve, int band) const;
    int scEqHandleAt (juce::Point<float> point) const;
    int deqHandleAt (juce::Point<float> point) const;
    int handleAt (juce::Point<float> point) const; // in the view shown

    // Views.
    void paintCompCurveView (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> strip);
    void paintGrHistoryView (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> strip);
    void paintScEqView (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> strip);
    void paintDeqView (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> strip);
    void paintSetTabs (juce::Graphics& g);
    void paintTitle (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);
    void paintEqGrid (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintHandle (juce::Graphics& g, juce::Point<float> centre, bool inUse, bool held);
    void paintReadOut (juce::Graphics& g, juce::Rectangle<float> strip, const juce::String& text);
    static void drawToggleBox (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& label, bool on, juce::Colour onColour);

    ZolvanProcessor& processor;
    int dispMode = 0;
    juce::Rectangle<float> scEqPlot, deqPlot, titleStrip;
    int heldBand = -1;
    juce::RangedAudioParameter* heldFrequencyParam = nullptr;
    juce::RangedAudioParameter* heldValueParam = nullptr;
    int shownSet = 0;
    int highlightBand = -1;
    int highlightTicks = 0;
    bool highlightIsSpeed = false;
    int wheelBand = -1;
    float wheelRemainder = 0.0f;
    std::array<std::array<float, historyLength>, 2> grHistory{};
    std::array<std::array<float, historyLength>, 2> inputRmsHistory{};
    DisplayAnalyser analyser;
    std::array<DrawnParameters, 4> drawnParameters;
    Shown lastShown;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanDisplay)
};
} // namespace zolvan
