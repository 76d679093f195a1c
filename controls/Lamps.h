#pragma once

#include "Filmstrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
/* Indicator lamps that paint a level between 0 (dark) and 1 (fully lit). They have no
   timer and no input: the owner writes the level and asks for a repaint. */

/** A power lamp beside the rocker; lit from construction until the owner says otherwise. */
class PowerLamp : public juce::Component
{
public:
    /** Loads the 16-frame strip from the shared image cache; colour is for the drawn fallback. */
    PowerLamp (const char* imageFileName, juce::Colour colour);
    ~PowerLamp() override;

    void paint (juce::Graphics& g) override;

    Filmstrip filmstrip;
    juce::Colour colour;
    float level = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerLamp)
};

/** The orange panel lamp that lights while the gain-reduction limit holds the compressor back. */
class GrLimitLamp : public juce::Component
{
public:
    GrLimitLamp();
    ~GrLimitLamp() override;

    void paint (juce::Graphics& g) override;

    Filmstrip filmstrip;
    juce::Colour colour{0xffff8a1e};
    float target = 0.0f;
    float level = 0.0f;
    /** -1 so that the first real level differs. */
    float lastPainted = -1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrLimitLamp)
};

/** A green panel lamp that lights with the gain of one dynamic-EQ band. */
class DeqActivityLamp : public juce::Component
{
public:
    DeqActivityLamp();
    ~DeqActivityLamp() override;

    void paint (juce::Graphics& g) override;

    float target = 0.0f;
    float level = 0.0f;
    float lastPainted = -1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeqActivityLamp)
};
} // namespace zolvan
