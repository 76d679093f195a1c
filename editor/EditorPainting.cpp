// What the window draws itself, behind and in front of its widgets, in layout
// units under the scale the window applied last.
#include "ZolvanEditor.h"

#include "../controls/OstrellVU.h"
#include "../controls/Palette.h"
#include "../controls/UiFonts.h"
#include "../processor/ZolvanProcessor.h"

#include <cmath>

namespace zolvan
{
namespace
{
    constexpr int headerHeight = 56;
    constexpr int panelTop = 68;
    constexpr int panelHeight = 504;
    const juce::Colour panelFrameColour (0x80ffffff);
    const juce::Colour channelPanelFallback (0xff17191d);
    const juce::Colour rightColumnFallback (0xff6f7a44);
    const juce::Colour bypassVeil (0x8c000000);

    /** Centre y of the first rail-legend line; the other two follow 19 units apart.
     */
    constexpr int railLegendFirstY = 506;

    /** The legend's lines are short and fixed; the embedded bold face keeps them
       the same on every platform (a named system face is not there on every one).
     */
    juce::Font railLegendFont() { return makeUiFont (8.5f, true); }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
    {
        g.drawText (text, area, justification, true);
    }

    juce::Array<juce::Component*> windowLayersOf (std::initializer_list<OstrellVU*> meters)
    {
        juce::Array<juce::Component*> layers;
        for (auto* meter : meters)
            if (meter != nullptr && meter->windowLayer != nullptr)
                layers.add (meter->windowLayer.get());
        return layers;
    }
} // namespace

void ZolvanEditor::paint (juce::Graphics& g)
{
    // A needle-only repaint lies wholly under the meters' window layers: nothing
    // here shows.
    const auto layers = windowLayersOf ({panelA.vuMeter.get(), panelB.vuMeter.get()});
    if (! layers.isEmpty() && isClipCoveredByChildren (g, *this, layers))
        return;

    // Everything below is still while the window is open; the widgets that move
    // repaint over a copy of it.
    backgroundCache.draw (g, *this, getBackgroundKey(), [this] (juce::Graphics& imageGraphics)
                          { paintBackground (imageGraphics); });
}

juce::uint64 ZolvanEditor::getBackgroundKey() const
{
    return ((juce::uint64) (juce::uint32) layoutGeneration << 32) | (juce::uint64) (juce::uint32) readRailIndex();
}

void ZolvanEditor::paintBackground (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground);
    g.addTransform (juce::AffineTransform::scale (appliedScaleFactor));

    const auto width = (float) baseWidth;
    g.setColour (Palette::headerBackground);
    g.fillRect (0.0f, 0.0f, width, (float) headerHeight);
    g.setColour (Palette::headerRule);
    g.fillRect (0.0f, (float) headerHeight - 1.0f, width, 1.0f);

    g.setColour (Palette::text);
    g.setFont (makeUiFont (15.0f, true));
    drawText (g, "RUVEX AUDIO", {16.0f, 0.0f, 160.0f, (float) headerHeight}, juce::Justification::centredLeft);

    auto& background = showsPanelB ? panelBackgroundWide : panelBackgroundNarrow;
    if (background.isNull())
        background = getCachedImage (showsPanelB ? "zolvan_panel_bg_wide.png" : "zolvan_panel_bg_narrow.png");
    if (background.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (background, {0.0f, (float) headerHeight, width, (float) (layoutHeight - headerHeight)}, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setColour (Palette::panelFallback);
        g.fillRect (0.0f, (float) headerHeight, width, (float) (layoutHeight - headerHeight));
        g.setColour (channelPanelFallback);
        g.fillRect (12.0f, (float) panelTop, (float) juce::jmax (0, rightColumnX - 12), (float) panelHeight);
        g.setColour (rightColumnFallback);
        g.fillRect ((float) rightColumnX, (float) panelTop, (float) juce::jmax (0, baseWidth - 12 - rightColumnX), (float) panelHeight);
    }

    drawMeterShadows (g);

    const auto column = (float) rightColumnX;
    g.setColour (Palette::text);
    g.setFont (makeUiFont (17.0f, true));
    drawText (g, "Zolvan", {column, 90.0f, 144.0f, 20.0f}, juce::Justification::centred);
    g.setColour (Palette::accent);
    g.fillRect (column + 50.0f, 114.0f, 44.0f, 2.0f);

    drawBrandSeal (g, {column + 109.0f, 525.0f}, 21.0f);
    drawRailLegend (g);

    g.setColour (panelFrameColour);
    drawPanelFrame (g, 0);
    if (showsPanelB)
        drawPanelFrame (g, 1);
    drawPanelLegends (g, 0);
    if (showsPanelB)
        drawPanelLegends (g, 1);
}

void ZolvanEditor::paintOverChildren (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (appliedScaleFactor));

    if (screwImage.isValid())
    {
        if (auto* meter = panelA.vuMeter.get(); meter != nullptr && meter->isVisible())
            drawPanelScrew (g, meter->getBounds());
        if (auto* meter = panelB.vuMeter.get(); showsPanelB && meter != nullptr && meter->isVisible())
            drawPanelScrew (g, meter->getBounds());
    }

    // While bypassed both channel panels sit under a dark veil; the power
    // controls stay bright.
    if (! isPowered)
    {
        g.setColour (bypassVeil);
        g.fillRect (12.0f, (float) panelTop, (float) juce::jmax (0, rightColumnX - 12), (float) panelHeight);
    }
}

void ZolvanEditor::drawMeterShadows (juce::Graphics& g)
{
    const auto shadow = getCachedImage ("zolvan_vu_shadow_v2.png");
    if (! shadow.isValid())
        return;

    for (auto* meter : {panelA.vuMeter.get(), panelB.vuMeter.get()})
    {
        if (meter == nullptr || ! meter->isVisible())
            continue;
        const auto bounds = meter->getBounds();
        const juce::Rectangle<float> inner ((float) bounds.getX() + 1.0f, (float) bounds.getY() + 1.0f, (float) juce::jmax (bounds.getWidth() - 2, 0),
                                            (float) juce::jmax (bounds.getHeight() - 2, 0));
        // The shadow image's margins: 16 of its 296 × 220 units lie outside the
        // meter.
        const auto padX = inner.getWidth() * 16.0f / 296.0f;
        const auto padY = inner.getHeight() * 16.0f / 220.0f;
        const juce::Rectangle<float> area (inner.getX() - padX, inner.getY() - padY, juce::jmax (0.0f, inner.getWidth() + 2.0f * padX),
                                           juce::jmax (0.0f, inner.getHeight() + 2.0f * padY));

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (shadow, area, juce::RectanglePlacement::stretchToFit);
    }
}

void ZolvanEditor::drawRailLegend (juce::Graphics& g)
{
    const auto index = readRailIndex();
    const auto& name = choiceLists.railModeChoices[index];
    const juce::String lines[]{"+48V", "+" + name, "-" + name};
    const auto right = (float) rightColumnX + 37.0f;

    if (index != railGlyphKeyIndex || ! juce::exactlyEqual (right, railGlyphKeyX) || railGlyphKeyY != railLegendFirstY)
    {
        const auto font = railLegendFont();
        for (size_t k = 0; k < railLegendGlyphs.size(); ++k)
        {
            auto& glyphs = railLegendGlyphs[k];
            glyphs.clear();
            glyphs.addLineOfText (font, lines[k], 0.0f, 0.0f);
            const auto box = glyphs.getBoundingBox (0, -1, false);
            const auto centreY = (float) (railLegendFirstY + 19 * (int) k);
            glyphs.moveRangeOfGlyphs (0, -1, right - box.getRight(), centreY - (box.getY() + box.getHeight() / 2.0f));
        }
        railGlyphKeyIndex = index;
        railGlyphKeyX = right;
        railGlyphKeyY = railLegendFirstY;
        ++railLegendLayouts;
    }

    g.setColour (Palette::text);
    for (const auto& glyphs : railLegendGlyphs)
        glyphs.draw (g);
}

void ZolvanEditor::drawPanelFrame (juce::Graphics& g, int panelIndex) const
{
    const auto frame = panelFrameBounds[(size_t) panelIndex];
    if (frame.getWidth() < 1 || frame.getHeight() < 1)
        return;
    g.drawRoundedRectangle ((float) frame.getX() - 3.0f, (float) frame.getY() + 8.0f, (float) frame.getWidth() + 6.0f, (float) frame.getHeight() - 8.0f, 11.0f,
                            1.4f);
}

void ZolvanEditor::drawPanelLegends (juce::Graphics& g, int panelIndex) const
{
    g.setColour (Palette::text);
    g.setFont (makeUiFont (9.5f, true));
    const auto draw = [&g] (juce::Rectangle<int> area, const char* text)
    {
        if (area.getWidth() > 0 && area.getHeight() > 0)
            drawText (g, text, area.toFloat(), juce::Justification::centred);
    };
    draw (optionsLegendBounds[(size_t) panelIndex], "OPTIONS");
    draw (unitLegendBounds[(size_t) panelIndex], "UNIT");
}

void ZolvanEditor::drawPanelScrew (juce::Graphics& g, juce::Rectangle<int> meter) const
{
    const juce::Rectangle<int> area (meter.getX() + meter.getWidth() / 2 - 8, meter.getBottom() - 30, 16, 16);
    // Most repaints (a needle, a bar) lie elsewhere; a scaled image costs even when
    // clipped away.
    if (g.clipRegionIntersects (area))
        g.drawImage (screwImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void ZolvanEditor::drawBrandSeal (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.setColour (Palette::text.withAlpha ((juce::uint8) 0xd9));

    constexpr int tickCount = 56;
    constexpr float tickLengths[]{0.82f, 0.6f, 0.72f};
    const auto thickness = juce::jmax (0.013f * radius, 0.6f);
    for (int j = 0; j < tickCount; ++j)
    {
        const auto a = (float) j * juce::MathConstants<float>::twoPi / (float) tickCount;
        const juce::Point<float> direction (std::cos (a), std::sin (a));
        g.drawLine ({centre + direction * (0.3f * radius), centre + direction * (tickLengths[j % 3] * radius)}, thickness);
    }

    const juce::String ring ("RUVEX AUDIO | DEVELOPMENT LAB | ");
    const auto font = makeUiFont (juce::jmax (0.165f * radius, 6.0f), true);
    const auto h = font.getHeight();
    g.setFont (font);
    const auto n = ring.length();
    for (int k = 0; k < n; ++k)
    {
        // Clockwise from the top, each character's top pointing outward.
        const auto a = (float) k * juce::MathConstants<float>::twoPi / (float) n - juce::MathConstants<float>::halfPi;
        const auto p = centre + juce::Point<float> (std::cos (a), std::sin (a)) * (0.9f * radius);
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (a + juce::MathConstants<float>::halfPi, p.x, p.y));
        drawText (g, juce::String::charToString (ring[k]), {p.x - 10.0f, p.y - h, 20.0f, 2.0f * h}, juce::Justification::centred);
    }
}
} // namespace zolvan
