#pragma once

// Helpers for the window's tests: they run headless, so components are painted into images,
// mouse events are built by hand and parameter gestures are counted by a listener.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/WaitFor.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

namespace zolvan::test
{
/** The component and its children painted into a transparent ARGB image at `scale` pixels per
    point, as a window on a display of that scale would paint it. */
inline juce::Image renderComponent (juce::Component& component, float scale = 1.0f)
{
    const auto w = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (component.getWidth()) * scale)));
    const auto h = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (component.getHeight()) * scale)));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return image;
}

/** A mouse event on `target` at `position` (the component's own coordinates), from the
    desktop's main mouse source. */
inline juce::MouseEvent makeMouseEvent (juce::Component& target,
                                        juce::Point<float> position,
                                        juce::ModifierKeys modifiers = {},
                                        int numberOfClicks = 1,
                                        bool wasDragged = false,
                                        std::optional<juce::Point<float>> mouseDownPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             now,
                             mouseDownPosition.value_or (position),
                             now,
                             numberOfClicks,
                             wasDragged);
}

/** A left-button modifier set, for presses and drags. */
inline juce::ModifierKeys leftButton (int extraFlags = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

/** Counts what a host would see of one parameter: gesture begins and ends, and value changes. */
class ParameterWatcher : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatcher (juce::AudioProcessorParameter& watched) :
        parameter (watched) { parameter.addListener (this); }
    ~ParameterWatcher() override { parameter.removeListener (this); }

    int gestureBegins = 0;
    int gestureEnds = 0;
    int valueChanges = 0;
    float lastValue = -1.0f;             // normalised, -1 before any change
    int valueChangesOutsideGestures = 0; // changes while no gesture was open
    int unmatchedEnds = 0;               // ends while no gesture was open

    /** True when every begun gesture has ended. */
    bool gesturesBalanced() const { return gestureBegins == gestureEnds; }

    void reset()
    {
        gestureBegins = gestureEnds = valueChanges = valueChangesOutsideGestures = unmatchedEnds = 0;
        lastValue = -1.0f;
    }

private:
    void parameterValueChanged (int, float newValue) override
    {
        ++valueChanges;
        lastValue = newValue;

        if (gestureBegins <= gestureEnds)
            ++valueChangesOutsideGestures;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (! starting && gestureBegins <= gestureEnds)
            ++unmatchedEnds;

        ++(starting ? gestureBegins : gestureEnds);
    }

    juce::AudioProcessorParameter& parameter;
};

/** The largest difference of the four channels of two colours (0 … 255). */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()),
                       std::abs (a.getAlpha() - b.getAlpha()));
}

/** The mean colour of the pixels of `area` (clipped to the image). */
inline juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return {};

    double a = 0, r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            a += c.getAlpha();
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }

    const auto n = static_cast<double> (area.getWidth()) * area.getHeight();
    const auto channel = [n] (double sum)
    { return static_cast<juce::uint8> (juce::roundToInt (sum / n)); };
    return juce::Colour (channel (r), channel (g), channel (b), channel (a));
}

/** How many pixels of two equally sized images differ by more than `tolerance` in any channel;
    -1 when the sizes differ. */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                ++count;
    return count;
}

/** The message loop for about `milliseconds`, as a host runs it: timers, and the updates
    that parameter attachments queue from other threads. Call on the message thread. */
inline void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
}

/** How many times the calling thread has gone to sleep waiting for something so far (its
    voluntary context switches): one for each time the message loop woke. */
inline long threadSleeps()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

/** True when windows can be opened (ctest runs such tests under Xvfb). A bare display without
    a window manager lacks some of its atoms, and a window asking for them gets an X error that
    the library's default handler would end the process for; a host's own handler ignores
    them, and so does the one installed here. */
inline bool prepareDisplayForWindows()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    juce::DynamicLibrary xlib ("libX11.so.6");
    using ErrorHandler = int (*) (void*, void*);
    if (auto* setErrorHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (xlib.getFunction ("XSetErrorHandler")))
        setErrorHandler ([] (void*, void*)
                         { return 0; });
    return true;
}
} // namespace zolvan::test
