#pragma once

#include "ChannelPanel.h"
#include "TickClock.h"

#include "../controls/DevicePixelCache.h"
#include "../controls/Filmstrip.h"
#include "../controls/VorneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace zolvan
{
class ZolvanProcessor;
class PresetManager;
class PresetBar;
class PowerLamp;
class ZolvanDisplay;
class ZolvanBarMeters;
class SetBLinking;

/** The plug-in window: two channel panels (the second only on a stereo bus), a
   header with the preset bar and options button, and a right column with the
   display, bar meters, trims, stereo mode, power and rail legend. Every widget
   lives in `content`, which is laid out in fixed units (600 or 1032 × 584) and
   scaled to the user's UI scale.

    The 33 ms tick moves the needle meters and lamps, repaints what changed,
   follows the main bus's channel count and applies a UI scale that changed
   under it (a state loaded while the window is open). It runs on a clock of
   its own while the window is on screen, not on the display refresh: the
   refresh runs only while a repaint waits, so a window whose meters stand still
   wakes the message thread for the tick alone and paints nothing. */
class ZolvanEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZolvanEditor (ZolvanProcessor& processor);
    ~ZolvanEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** Starts the tick when the window gets a peer and stops it when it loses one. */
    void parentHierarchyChanged() override;

    /** The processor's parameter with that id, or null. */
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    /** Re-reads the channel count and stereo mode; lays out again when either changed or when forced. */
    void updateLayoutForChannels (bool force);

    /** Applies the processor's UI scale to the content transform and the window size. */
    void applyUiScale();

    /** Layout units to pixels for a UI scale in percent: 1.25 at 100 %. The
       percentage is held to the range the options menu offers (75 … 200), so a
       damaged state blob can neither collapse the window nor make it enormous. */
    static float uiScaleFactorFor (int uiScalePercent) noexcept;

    /** The factor in force: what `applyUiScale` last applied. Painting and
       repaint areas use it, so background, legends and widgets always share one
       scale. */
    float getUiScaleFactor() const noexcept { return appliedScaleFactor; }

    /** One complete host gesture that bypasses a powered plug-in and powers a bypassed one. */
    void togglePower();

    /** Opens the options menu at its button; its result arrives later, through a safe pointer. */
    void showOptionsMenu();
    /** Opens the stereo-mode menu at its button. */
    void showStereoModeMenu();

    /** The fixed layout sizes, in units. */
    static constexpr int layoutHeight = 584;
    static constexpr int narrowWidth = 600;
    static constexpr int wideWidth = 1032;

    //==============================================================================
    // Shared with the channel-panel builder, the painting and the menus.
    std::shared_ptr<FilmstripCacheImpl> imageCache = getSharedFilmstripCache();
    std::array<juce::Rectangle<int>, 2> panelFrameBounds;
    std::array<juce::Rectangle<int>, 2> unitLegendBounds;
    std::array<juce::Rectangle<int>, 2> optionsLegendBounds;
    // Named apart from the framework editor's own reference, which it would shadow.
    ZolvanProcessor& zolvanProcessor;
    /** Keeps set B's linked controls equal to set A's in the linked stereo modes while the window is open. */
    std::unique_ptr<SetBLinking> linking;
    VorneLookAndFeel lookAndFeel;
    juce::Component content;
    ChannelPanel panelA;
    ChannelPanel panelB;
    std::unique_ptr<ZolvanDisplay> display;
    std::unique_ptr<ZolvanBarMeters> barMeters;
    std::unique_ptr<ShadowedKnob> inputTrimKnob;
    std::unique_ptr<ShadowedKnob> outputTrimKnob;
    std::unique_ptr<ModeButton> stereoModeButton;
    std::unique_ptr<KebabButton> optionsButton;
    std::unique_ptr<PresetManager> presetManager;
    /** "<", the preset name and ">", with the preset dialogs. */
    std::unique_ptr<PresetBar> presetBar;
    juce::Image panelBackgroundNarrow;
    juce::Image panelBackgroundWide;
    juce::Image screwImage;
    int rightColumnX = 0;
    int panelWidth = 0;
    std::array<std::unique_ptr<PowerLamp>, 3> powerLamps;
    std::unique_ptr<PowerToggle> powerToggle;
    int lastRailIndex = -1;
    juce::Rectangle<int> railLegendBounds;
    std::array<juce::GlyphArrangement, 3> railLegendGlyphs;
    int railGlyphKeyIndex = -1;
    float railGlyphKeyX = -1.0f;
    int railGlyphKeyY = -1;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    bool isPowered = true;
    int baseWidth = narrowWidth;
    bool showsPanelB = false;
    int lastLayoutStereoMode = -1;
    int lastLayoutChannelCount = -1;
    /** The `uiScale` percentage as last read, and the factor applied for it. */
    int appliedUiScale = -1;
    float appliedScaleFactor = uiScaleFactorFor (100);
    /** How many times the rail legend's glyphs were laid out (they are kept between paints). */
    int railLegendLayouts = 0;
    /** Header, plates, shadows, seal, legends and frames at device resolution; the window's
       paint copies from it. */
    DevicePixelCache backgroundCache{true};
    /** Counts layouts, so that the background follows every one. */
    int layoutGeneration = 0;

    //==============================================================================
    /** One tick: linking, layout and scale, needles, lamps, buttons, rail legend, display and bar meters. */
    void tick();

    static constexpr int tickIntervalMs = 33;

    /** Calls the tick while the window has a peer; it stays off without one (in tests,
        which call the tick themselves). */
    TickClock ticker{[this]
                     { onTickTimer(); }};

    /** Feeds one panel's needle meter the gain reduction of its channel. */
    void updatePanelVu (OstrellVU& meter, int panelIndex);
    /** Moves one panel's GR-limit and dynamic-EQ lamps toward their levels. */
    void updatePanelLamps (ChannelPanel& panel, int panelIndex);
    /** Repaints the panel buttons whose state, caption or accent changed since their last paint. */
    void refreshPanelButtons (ChannelPanel& panel, int panelIndex);

private:
    void onTickTimer();
    void onBypassChanged (float value);

    /** The tick's first step: set B's linking to set A consumes what changed since the last tick. */
    void updateLinkedParameters();

    /** The stereo-mode index: the plain value rounded down from +0.5, held to 0 … 3. */
    int readStereoModeIndex() const;
    int readRailIndex() const;

    /** Closes the popup menus drawn with this window's look-and-feel before it goes. */
    void dismissOwnMenus();

    /** What the background image depends on besides the device grid: the layout and the rail. */
    juce::uint64 getBackgroundKey() const;
    /** Everything the window draws behind its widgets, into the background image. */
    void paintBackground (juce::Graphics& g);

    // Painting steps.
    void drawPanelFrame (juce::Graphics& g, int panelIndex) const;
    void drawPanelLegends (juce::Graphics& g, int panelIndex) const;
    void drawPanelScrew (juce::Graphics& g, juce::Rectangle<int> meterBounds) const;
    void drawMeterShadows (juce::Graphics& g);
    void drawRailLegend (juce::Graphics& g);
    static void drawBrandSeal (juce::Graphics& g, juce::Point<float> centre, float radius);

    /** What a panel button showed at its last paint, so the tick repaints it only on a change. */
    struct ButtonLook
    {
        bool on = false;
        juce::String caption;
        juce::Colour accent;
        bool valid = false;

        bool operator== (const ButtonLook& other) const { return valid == other.valid && on == other.on && caption == other.caption && accent == other.accent; }
    };
    std::array<std::array<ButtonLook, ChannelPanel::numStatefulButtons>, 2> buttonLooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanEditor)
};
} // namespace zolvan
