#include "ArtPainters.h"

namespace zolvan::art
{
namespace
{
    // The plates are drawn at twice the layout units and stretched over the window
    // from y 56 down by 528 units: a brown backdrop, the dark channel panels from
    // x 12 to the right column, and the olive right column 144 units wide, both from
    // y 68 to 572 (12 units in from the backdrop's edges).
    constexpr int pixelsPerUnit = 2;
    constexpr int plateTop = (68 - 56) * pixelsPerUnit;
    constexpr int plateHeight = 504 * pixelsPerUnit;
    constexpr int channelPanelWidth = 432;
    constexpr float plateCorner = 7.0f;

    juce::Rectangle<float> plateRect (int leftUnits, int rightUnits)
    {
        return juce::Rectangle<int> (leftUnits * pixelsPerUnit, plateTop, (rightUnits - leftUnits) * pixelsPerUnit,
                                     plateHeight)
            .toFloat();
    }

    void castPlateShadow (juce::Graphics& g, juce::Rectangle<float> plate, juce::Rectangle<int> bounds)
    {
        const auto shade = makeSoftShade (bounds.getWidth(), bounds.getHeight(), juce::Colour (0xff0c0805), 0.7f,
                                          [plate] (float x, float y)
                                          {
                                              return softEdge (roundedRectDistance ({x, y - 4.0f}, plate, plateCorner),
                                                               5.0f);
                                          });
        g.drawImageAt (shade, 0, 0);
    }

    void fillPlate (juce::Graphics& g, juce::Rectangle<float> plate, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, plate.getTopLeft(), bottom, plate.getBottomLeft(), false));
        g.fillRoundedRectangle (plate, plateCorner);
    }

    void bevelPlate (juce::Graphics& g, juce::Rectangle<float> plate)
    {
        // A machined edge: lit along the top and left, in shade along the bottom and right.
        const auto inner = plate.reduced (1.5f);
        juce::ColourGradient edge (juce::Colours::white.withAlpha (0.26f), inner.getTopLeft(),
                                   juce::Colours::black.withAlpha (0.45f), inner.getBottomRight(), false);
        edge.addColour (0.5, juce::Colours::white.withAlpha (0.04f));
        g.setGradientFill (edge);
        g.drawRoundedRectangle (inner, plateCorner - 1.5f, 2.5f);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.drawRoundedRectangle (plate.reduced (0.25f), plateCorner, 1.0f);
    }

    void screwPlateCorners (juce::Graphics& g, juce::Rectangle<float> plate, float turn)
    {
        constexpr float inset = 14.0f;
        constexpr float radius = 9.0f;
        const auto r = plate.reduced (inset);
        const juce::Point<float> corners[]{r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight()};
        for (int k = 0; k < 4; ++k)
            paintScrewHead (g, corners[k], radius, turn + 0.7f * (float) k);
    }
} // namespace

juce::Image drawPanelPlate (bool twoPanels)
{
    const int baseWidth = twoPanels ? 1032 : 600;
    const int rightColumnX = twoPanels ? 876 : 444;
    auto image = makeCanvas (baseWidth * pixelsPerUnit, 528 * pixelsPerUnit, true);
    const auto bounds = image.getBounds();

    // Walnut-brown backdrop, grained along its length.
    {
        juce::Graphics g (image);
        juce::ColourGradient wood (juce::Colour (0xff654430), {0.0f, 0.0f}, juce::Colour (0xff4f3422),
                                   {0.0f, (float) bounds.getHeight()}, false);
        wood.addColour (0.5, juce::Colour (0xff5c3d28));
        g.setGradientFill (wood);
        g.fillAll();
    }
    addGrain (image, bounds, 7.0f, 7301, 90.0f);

    juce::Array<juce::Rectangle<float>> channelPlates;
    if (twoPanels)
    {
        channelPlates.add (plateRect (12, 12 + channelPanelWidth));
        channelPlates.add (plateRect (12 + channelPanelWidth, rightColumnX));
    }
    else
    {
        channelPlates.add (plateRect (12, rightColumnX));
    }
    const auto column = plateRect (rightColumnX, baseWidth - 12);

    {
        juce::Graphics g (image);
        for (auto plate : channelPlates)
            castPlateShadow (g, plate, bounds);
        castPlateShadow (g, column, bounds);
        for (auto plate : channelPlates)
            fillPlate (g, plate, juce::Colour (0xff1c1f24), juce::Colour (0xff131518));
        fillPlate (g, column, juce::Colour (0xff79844b), juce::Colour (0xff646f3d));
    }

    // Brushed aluminium under the dark anodising; a fine paint tooth on the olive column.
    for (int k = 0; k < channelPlates.size(); ++k)
        addGrain (image, channelPlates[k].toNearestInt().reduced (1), 2.0f, 7310 + k, 140.0f);
    addGrain (image, column.toNearestInt().reduced (1), 3.2f, 7320, 1.5f);

    {
        juce::Graphics g (image);
        for (int k = 0; k < channelPlates.size(); ++k)
        {
            bevelPlate (g, channelPlates[k]);
            screwPlateCorners (g, channelPlates[k], 0.3f + (float) k);
        }
        // The olive paint has a soft satin sheen, brightest towards the upper left.
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (column.toNearestInt());
            juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.09f), column.getTopLeft(),
                                        juce::Colours::black.withAlpha (0.08f), column.getBottomRight(), false);
            sheen.addColour (0.45, juce::Colours::white.withAlpha (0.0f));
            g.setGradientFill (sheen);
            g.fillRect (column);
        }
        bevelPlate (g, column);
        screwPlateCorners (g, column, 1.9f);
    }
    return image;
}
} // namespace zolvan::art
