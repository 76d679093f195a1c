/*
 * Builds a contact sheet from art that has already been rendered, so it can be judged by eye.
 * Single frames are cut from vertical film strips, drawn at full size and also stretched down to
 * the sizes the window uses. They are then assembled into meters and mock channel panels.
 * drawPreview places everything at fixed sheet pixels, while drawWindowMock and drawMeter rebuild
 * the editor's layout from layout units times a scale. Every image is fetched by file name from
 * the supplied Images.
 */
#include "Preview.h"
#include "ArtPainters.h"

#include <cmath>

namespace zolvan::art
{
namespace
{
    juce::Image frameOf (const juce::Image& strip, int frameSize, int frame)
    {
        // Strips stack frames top to bottom, so frame n is the full-width row starting at n ×
        // frameSize; frame 74 of a 160-pixel strip starts at y 11840.
        return strip.getClippedImage ({0, frame * frameSize, strip.getWidth(), frameSize});
    }

    void drawScaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // stretchToFit ignores aspect ratio, so the target area sets both scale factors; the high
        // resampling quality smooths the large reductions.
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    }

    // The needle meter as the window composes it: face in the rounded window, a
    // plain needle, the bezel over both.
    void drawMeter (juce::Graphics& g, const Images& images, bool powered, juce::Rectangle<float> bounds, float db)
    {
        // The meter is 226 layout units wide, so width / 226 is one unit; the bezel covers the
        // bounds minus one unit per side, and the window uses the same fractions the bezel was
        // drawn with.
        const auto inner = bounds.reduced (bounds.getWidth() / 226.0f);
        const juce::Rectangle<float> window (inner.getX() + inner.getWidth() * 0.103041f,
                                             inner.getY() + inner.getHeight() * 0.036364f,
                                             inner.getWidth() * (0.896959f - 0.103041f),
                                             inner.getHeight() * (0.718182f - 0.036364f));
        const float unit = bounds.getWidth() / 226.0f;
        {
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (window, 5.0f * unit);
            g.reduceClipRegion (clip);
            drawScaled (g, images.at (powered ? "zolvan_vu_face_real_on.png" : "zolvan_vu_face_real_off.png"), window);
            // The pivot is 0.22 window heights below the window, so it lies 1.22 heights from the
            // window top and the needle is (1.22 − 0.21) × 0.77 ≈ 0.78 heights long; at 6 dB the
            // angle is −48 + 96 × 0.3 = −19.2 degrees.
            const juce::Point<float> pivot (window.getCentreX(), window.getBottom() + 0.22f * window.getHeight());
            const float length = (pivot.y - window.getY() - 0.21f * window.getHeight()) * 0.77f;
            const float angle = juce::degreesToRadians (-48.0f + 96.0f * db / 20.0f);
            const auto tip = pivot + juce::Point<float> (std::sin (angle), -std::cos (angle)) * length;
            // The offset shadow is drawn first so that the needle covers it; both stay inside the
            // window clip.
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.drawLine ({pivot.translated (2.0f * unit, 3.0f * unit), tip.translated (2.0f * unit, 3.0f * unit)},
                        1.6f * unit);
            g.setColour (juce::Colour (powered ? 0xfff0f0f4 : 0xffe7e7ea));
            g.drawLine ({pivot, tip}, 1.4f * unit);
        }
        // Drawn after the clip is restored, so the bezel overlaps the window's surround and the
        // needle's base.
        drawScaled (g, images.at (powered ? "zolvan_vu_bezel_v2_on_faint.png" : "zolvan_vu_bezel_v2_off_faint.png"),
                    inner);
    }

    // One channel panel of the window at the given scale, laid out as the editor lays it out.
    void drawWindowMock (juce::Graphics& g, const Images& images, float s, bool powered)
    {
        g.setColour (juce::Colour (0xff3e2a1c));
        g.fillRect (juce::Rectangle<float> (600.0f * s, 584.0f * s));
        g.setColour (juce::Colour (0xff17191d));
        g.fillRect (juce::Rectangle<float> (600.0f * s, 56.0f * s));
        drawScaled (g, images.at ("zolvan_panel_bg_narrow.png"), {0.0f, 56.0f * s, 600.0f * s, 528.0f * s});

        const juce::Rectangle<float> meter (206.0f * s, 102.0f * s, 226.0f * s, 168.0f * s);
        const auto inner = meter.reduced (s);
        // The shadow grows by 16/296 of the width and 16/220 of the height on each side, the
        // margins drawMeterShadow was drawn for.
        drawScaled (g, images.at ("zolvan_vu_shadow_v2.png"),
                    inner.expanded (inner.getWidth() * 16.0f / 296.0f, inner.getHeight() * 16.0f / 220.0f));
        drawMeter (g, images, powered, meter, 6.0f);
        // The 16-unit screw is centred on the meter's middle (x 319) and 22 units above its bottom
        // edge.
        drawScaled (g, images.at ("brumel_screw_hex.png"), {(206.0f + 113.0f - 8.0f) * s, (102.0f + 168.0f - 30.0f) * s, 16.0f * s, 16.0f * s});

        const char* faces[]{"zolvan_knob_blue.png", "zolvan_knob_blue.png", "zolvan_knob_black.png"};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 6; ++col)
            {
                // Column centres run from 53 to 403 units and row centres are 319, 404 and 489.
                const float cx = (12.0f + 6.0f + 70.0f * (float) col + 35.0f) * s;
                const float cy = (279.0f + 85.0f * (float) row + 40.0f) * s;
                // Spreads the 18 knobs over different pointer positions: knob 0 gets frame 17,
                // knob 1 gets frame 40, and knob 6 wraps to 155 % 150 = 5.
                const int frame = (17 + 23 * (row * 6 + col)) % 150;
                drawScaled (g, frameOf (images.at (faces[row]), 160, frame),
                            juce::Rectangle<float> (44.0f * s, 44.0f * s).withCentre ({cx, cy}));
            }

        const float c = 444.0f;
        for (int i = 0; i < 2; ++i)
            drawScaled (g, frameOf (images.at ("vorne_knob_white.png"), 160, i == 0 ? 74 : 120),
                        juce::Rectangle<float> (50.6f * s, 50.6f * s)
                            .withCentre ({(c + 8.0f + 66.0f * (float) i + 31.0f) * s, (376.0f + 36.0f) * s}));
        const char* lamps[]{"brumel_lamp_red.png", "brumel_lamp_green.png", "brumel_lamp_green.png"};
        for (int i = 0; i < 3; ++i)
            drawScaled (g, frameOf (images.at (lamps[i]), 128, powered ? 15 : 0),
                        juce::Rectangle<float> (11.52f * s, 11.52f * s)
                            .withCentre ({(c + 50.0f) * s, (506.0f + 19.0f * (float) i) * s}));
        const auto& rocker = images.at ("brumel_rocker.png");
        // The rocker image holds two 228 × 274 states, off above and on below, so the on state
        // starts at y 274.
        drawScaled (g, rocker.getClippedImage ({0, powered ? 274 : 0, 228, 274}),
                    {(c + 59.0f + 0.5f) * s, 510.0f * s, 24.9f * s, 30.0f * s});
        // Unpowered, the orange lamp uses frame 4, which is level 4 / 15 ≈ 0.27, so it glows
        // faintly rather than going dark.
        drawScaled (g, frameOf (images.at ("hasko_lamp_orange.png"), 128, powered ? 15 : 4),
                    juce::Rectangle<float> (6.5f * s, 6.5f * s).withCentre ({(88.0f + 5.5f) * s, (449.0f - 13.5f) * s}));
        if (! powered)
        {
            // Bypass dims only the channel plate (x 12 to 444, y 68 to 572 units); the right
            // column stays at full brightness.
            g.setColour (juce::Colours::black.withAlpha (140.0f / 255.0f));
            g.fillRect (juce::Rectangle<float> (12.0f * s, 68.0f * s, 432.0f * s, 504.0f * s));
        }
    }
} // namespace

juce::Image drawPreview (const Images& images)
{
    // A contact sheet for people to look at; it is not embedded.
    auto sheet = makeCanvas (2400, 2860, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5c3d28));

    // Knob frames 0, 37, 74, 111 and 149 at full size, then at the window's size.
    const char* knobs[]{"zolvan_knob_blue.png", "zolvan_knob_black.png", "vorne_knob_white.png"};
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < 5; ++f)
        {
            // Frames 0, 37, 74, 111 and 149 are chosen, the last being the strip's final frame;
            // full-size frames sit 165 pixels apart, a 160-pixel frame plus a 5-pixel gap.
            const auto frame = frameOf (images.at (knobs[k]), 160, f == 4 ? 149 : 37 * f);
            g.drawImageAt (frame, 10 + 165 * f, 10 + 165 * k);
            drawScaled (g, frame, {845.0f + 50.0f * (float) f, 60.0f + 165.0f * (float) k, 44.0f, 44.0f});
            drawScaled (g, frame, {1110.0f + 92.0f * (float) f, 40.0f + 165.0f * (float) k, 88.0f, 88.0f});
        }

    // Lamp frames 0, 5, 10, 15, full size and at 11.5 and 6.5 pixels.
    const char* lampNames[]{"brumel_lamp_green.png", "brumel_lamp_red.png", "hasko_lamp_orange.png"};
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < 4; ++f)
        {
            // Frames 0, 5, 10 and 15 show levels 0, 1/3, 2/3 and 1.
            const auto frame = frameOf (images.at (lampNames[k]), 128, 5 * f);
            g.drawImageAt (frame, 10 + 133 * f, 510 + 133 * k);
            drawScaled (g, frame, {560.0f + 20.0f * (float) f, 550.0f + 133.0f * (float) k, 11.5f, 11.5f});
            drawScaled (g, frame, {660.0f + 12.0f * (float) f, 550.0f + 133.0f * (float) k, 6.5f, 6.5f});
        }

    const auto& rocker = images.at ("brumel_rocker.png");
    g.drawImageAt (rocker, 760, 510);
    // Both rocker halves are shown at the window's 24.9 × 30 size, off on the left and on 40
    // pixels to its right.
    for (int half = 0; half < 2; ++half)
        drawScaled (g, rocker.getClippedImage ({0, 274 * half, 228, 274}),
                    {1000.0f + 40.0f * (float) half, 520.0f, 24.9f, 30.0f});
    g.drawImageAt (images.at ("brumel_screw_hex.png"), 1000, 600);
    drawScaled (g, images.at ("brumel_screw_hex.png"), {1000.0f, 780.0f, 16.0f, 16.0f});
    drawScaled (g, images.at ("brumel_screw_hex.png"), {1030.0f, 780.0f, 32.0f, 32.0f});

    // Meters, lit and unlit, at 2.5 times the window's size, and the meter shadow.
    drawMeter (g, images, true, {1200.0f, 510.0f, 565.0f, 420.0f}, 6.0f);
    drawMeter (g, images, false, {1800.0f, 510.0f, 565.0f, 420.0f}, 0.0f);
    g.drawImageAt (images.at ("zolvan_vu_shadow_v2.png"), 1740, 940);

    // One panel of the window, powered and bypassed, at twice its size.
    juce::Graphics::ScopedSaveState state (g);
    // setOrigin moves relative to the current origin, so the mocks land at (10, 1080), (620, 1080)
    // and (10, 1680); the scale-2 mock is 1200 × 1168 and ends at y 2848, inside the 2860-pixel
    // sheet.
    g.setOrigin (10, 1080);
    drawWindowMock (g, images, 1.0f, true);
    g.setOrigin (610, 0);
    drawWindowMock (g, images, 1.0f, false);
    g.setOrigin (-610, 600);
    drawWindowMock (g, images, 2.0f, true);
    return sheet;
}
} // namespace zolvan::art
