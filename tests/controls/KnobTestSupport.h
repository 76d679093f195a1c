#pragma once

#include "controls/ShadowedKnob.h"
#include "processor/ZolvanProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::test
{
/** A knob whose face strip a test can fill or empty by hand. */
struct FaceProbeKnob : ShadowedKnob
{
    using ShadowedKnob::ShadowedKnob;

    Filmstrip& strip() { return face; }

    /** Draws the plain disc from now on, whatever art is embedded; the shadow stays. */
    void dropFace()
    {
        face.image = {};
        face.frameHeight = 0;
    }
};

/** A mouse event on `c`, `dy` pixels below where the button went down. */
inline juce::MouseEvent mouseAt (juce::Component& c, int dy, juce::ModifierKeys mods = leftButton(), int clicks = 1)
{
    const juce::Point<float> down (20.0f, 20.0f);
    return makeMouseEvent (c, down.translated (0.0f, (float) dy), mods, clicks, dy != 0, down);
}

inline const juce::ModifierKeys ctrl = leftButton (juce::ModifierKeys::commandModifier);
inline const juce::ModifierKeys shift = leftButton (juce::ModifierKeys::shiftModifier);
inline const juce::ModifierKeys button = leftButton();

/** Every begun gesture ended, no end came without a begin, and no write landed outside one. */
inline ::testing::AssertionResult gesturesWellFormed (const ParameterWatcher& w)
{
    if (w.gesturesBalanced() && w.unmatchedEnds == 0 && w.valueChangesOutsideGestures == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << w.gestureBegins << " begins, " << w.gestureEnds << " ends, " << w.unmatchedEnds
                                         << " unmatched ends, " << w.valueChangesOutsideGestures << " writes outside a gesture";
}

inline juce::MouseWheelDetails wheel (float deltaY, float deltaX = 0.0f)
{
    juce::MouseWheelDetails w{};
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    return w;
}

/** A drag from the press through each vertical distance in turn, then the release. */
template <typename Widget>
void drag (Widget& w, std::initializer_list<int> distances, juce::ModifierKeys mods = button)
{
    w.mouseDown (mouseAt (w, 0, mods));
    for (auto dy : distances)
        w.mouseDrag (mouseAt (w, dy, mods));
    w.mouseUp (mouseAt (w, distances.size() > 0 ? *(distances.end() - 1) : 0, mods));
}

/** The framework's own double-click: press, release, press, double-click, release. */
template <typename Widget>
void doubleClick (Widget& w)
{
    w.mouseDown (mouseAt (w, 0));
    w.mouseUp (mouseAt (w, 0));
    w.mouseDown (mouseAt (w, 0, button, 2));
    w.mouseDoubleClick (mouseAt (w, 0, button, 2));
    w.mouseUp (mouseAt (w, 0, button, 2));
}

inline juce::RangedAudioParameter& parameterOf (ZolvanProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

inline void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

inline float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** A continuous panel knob as the channel panel builds it. */
inline std::unique_ptr<ShadowedKnob> makeKnob (juce::RangedAudioParameter& parameter, int stepCount = 0, juce::StringArray tickLabels = {})
{
    return std::make_unique<ShadowedKnob> (parameter, stepCount, juce::StringArray(), juce::Colour (0xff191c21), 270.0f, tickLabels, juce::Colour (0xffe2e4e8));
}

/** The largest alpha inside a rectangle of an image. */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

/** The pixels of a 3 x 3 neighbourhood, so that thin lines are found wherever they fall. */
inline std::vector<juce::Colour> around (const juce::Image& image, juce::Point<int> p)
{
    std::vector<juce::Colour> pixels;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            pixels.push_back (image.getPixelAt (p.x + dx, p.y + dy));
    return pixels;
}

inline float brightestAround (const juce::Image& image, juce::Point<int> p)
{
    float best = 0.0f;
    for (auto c : around (image, p))
        best = juce::jmax (best, c.getBrightness());
    return best;
}

inline int maxAlphaAround (const juce::Image& image, juce::Point<int> p) { return maxAlpha (image, {p.x - 1, p.y - 1, 3, 3}); }

inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace zolvan::test
