/*
 * Builds the plug-in window: two channel panels, with panel B shown only for a multichannel main
 * bus, plus the display, meters, trims, mode and options buttons, power controls and preset bar,
 * all laid out in fixed content units and scaled by a transform. One `ticker` drives `tick`. Each
 * tick consumes linking requests, re-lays out when the channel count or stereo mode changed,
 * rescales when the stored UI scale changed, then advances the meters, lamps and buttons and
 * repaints only what changed. The bypass parameter drives the power state through an attachment.
 * Menus run asynchronously and reach the window through safe pointers.
 */
#include "ZolvanEditor.h"

#include "../controls/ChannelMode.h"
#include "../controls/KebabButton.h"
#include "../controls/Lamps.h"
#include "../controls/ModeButton.h"
#include "../controls/OstrellVU.h"
#include "../controls/Palette.h"
#include "../controls/PowerToggle.h"
#include "../controls/ShadowedKnob.h"
#include "../controls/ZolvanBarMeters.h"
#include "../controls/ZolvanDisplay.h"
#include "../controls/ZolvanPushButton.h"
#include "../processor/ZolvanProcessor.h"

#include "EditorMenus.h"
#include "PresetBar.h"
#include "PresetManager.h"
#include "SetBLinking.h"

#include <cmath>

namespace zolvan
{
namespace
{
    template <typename Widget>
    void setPowered (Widget* widget, bool powered)
    {
        // Skips null widgets and unchanged states, so a repaint happens only on a real change.
        if (widget != nullptr && widget->powered != powered)
        {
            widget->powered = powered;
            widget->repaint();
        }
    }

    /** Moves a lamp's level toward its target and repaints it when the level changed. */
    template <typename Lamp>
    void moveLamp (Lamp& lamp, float target, float rise, float fall, float floor)
    {
        lamp.target = target;
        // An idle lamp, with level and target both zero, costs nothing on a tick.
        if (juce::exactlyEqual (lamp.level, 0.0f) && juce::exactlyEqual (lamp.target, 0.0f))
            return;
        const auto distance = lamp.target - lamp.level;
        // Each tick covers a fraction of the remaining distance, `rise` upward and `fall`
        // downward. With fall 0.12, a level of 0.5 heading for 0 becomes 0.44.
        lamp.level += distance * (distance > 0.0f ? rise : fall);
        // Snaps a tail below `floor` to zero, so the decay ends and the early return takes over.
        if (lamp.level < floor)
            lamp.level = 0.0f;
        if (! juce::exactlyEqual (lamp.level, lamp.lastPainted))
        {
            lamp.lastPainted = lamp.level;
            lamp.repaint();
        }
    }
} // namespace

// `SetBLinking` is built here, on the message thread, and takes its thread id from that.
ZolvanEditor::ZolvanEditor (ZolvanProcessor& p) :
    juce::AudioProcessorEditor (p),
    zolvanProcessor (p),
    linking (std::make_unique<SetBLinking> (p))
{
    setLookAndFeel (&lookAndFeel);
    // The background covers every pixel, so the host's wrapper need not paint under it.
    setOpaque (true);
    addAndMakeVisible (content);

    panelA = buildChannelPanel (*this, {}, 0);
    // Panel B is built with the "B" suffix and hidden until a layout shows it.
    panelB = buildChannelPanel (*this, "B", 1);
    setPanelVisible (panelB, false);

    // The display and the bar meters tick with the window, not on timers of their own:
    // one wake-up of the message thread per tick, and their repaints land in one paint.
    display = std::make_unique<ZolvanDisplay> (zolvanProcessor);
    display->stopTimer();
    content.addAndMakeVisible (*display);
    barMeters = std::make_unique<ZolvanBarMeters> (zolvanProcessor);
    barMeters->stopTimer();
    content.addAndMakeVisible (*barMeters);

    inputTrimKnob = makeTrimKnob (*this, ids::inputTrim, "IN");
    outputTrimKnob = makeTrimKnob (*this, ids::outputTrim, "OUT");
    for (auto* trim : {inputTrimKnob.get(), outputTrimKnob.get()})
        if (trim != nullptr)
            trim->setDetentStep (0.1, {}, {});

    stereoModeButton = std::make_unique<ModeButton>();
    content.addAndMakeVisible (*stereoModeButton);
    // Placeholder text; `updateLayoutForChannels` sets the current mode's name.
    stereoModeButton->setButtonText (choiceLists.stereoModeChoices[0]);
    stereoModeButton->onClick = [this]
    { showStereoModeMenu(); };

    optionsButton = std::make_unique<KebabButton>();
    content.addAndMakeVisible (*optionsButton);
    optionsButton->onClick = [this]
    { showOptionsMenu(); };

    screwImage = getCachedImage ("brumel_screw_hex.png");

    powerLamps[0] = std::make_unique<PowerLamp> ("brumel_lamp_red.png", juce::Colour (0xffe5382c));
    powerLamps[1] = std::make_unique<PowerLamp> ("brumel_lamp_green.png", juce::Colour (0xff5ec24f));
    powerLamps[2] = std::make_unique<PowerLamp> ("brumel_lamp_green.png", juce::Colour (0xff5ec24f));
    for (auto& lamp : powerLamps)
        content.addAndMakeVisible (*lamp);
    powerToggle = std::make_unique<PowerToggle>();
    content.addAndMakeVisible (*powerToggle);

    // The attachment exists only when the bypass parameter does.
    if (auto* bypass = findParameter (ids::bypass))
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *bypass, [this] (float value)
            { onBypassChanged (value); },
            nullptr);
    powerToggle->onClick = [this]
    { togglePower(); };
    if (bypassAttachment != nullptr)
        bypassAttachment->sendInitialUpdate();

    presetManager = std::make_unique<PresetManager> (zolvanProcessor.apvts, zolvanProcessor);
    presetBar = std::make_unique<PresetBar> (*presetManager);
    for (auto* button : {&presetBar->getPresetNameButton(), &presetBar->getPreviousPresetButton(), &presetBar->getNextPresetButton()})
    {
        // On and off colours are the same, so these buttons do not change look when toggled.
        button->setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::buttonBackground);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        button->setColour (juce::TextButton::textColourOnId, Palette::text);
    }
    content.addAndMakeVisible (*presetBar);

    // Forced, so the first layout runs even if the cached mode and channel count happen to match.
    updateLayoutForChannels (true);

    // Opening the window in a linked mode brings set B in line with set A once.
    if (! isDualChannel (zolvanProcessor))
        linking->copyLinkedParametersAToB();
}

ZolvanEditor::~ZolvanEditor()
{
    // The clock stops first, so no tick runs during teardown. The linking object goes next,
    // removing its parameter listeners. Menus are taken off this look-and-feel before it is
    // detached.
    ticker.stop();
    linking.reset();
    dismissOwnMenus();
    setLookAndFeel (nullptr);
    // The attachment goes first so that no bypass callback reaches a
    // half-destroyed window.
    bypassAttachment.reset();
}

juce::RangedAudioParameter* ZolvanEditor::findParameter (const juce::String& id) const { return zolvanProcessor.apvts.getParameter (id); }

//==============================================================================
float ZolvanEditor::uiScaleFactorFor (int uiScalePercent) noexcept
{
    // Clamped to 75 to 200 percent, then multiplied by 1.25: 100 gives 1.25, 200 gives 2.5, and 50
    // is clamped to 75, giving 0.9375.
    const auto percent = juce::jlimit (75, 200, uiScalePercent);
    return static_cast<float> (percent) * 1.25f / 100.0f;
}

void ZolvanEditor::applyUiScale()
{
    // Recorded so `tick` can detect a later change.
    appliedUiScale = zolvanProcessor.uiScale.load();
    appliedScaleFactor = uiScaleFactorFor (appliedUiScale);
    const auto s = appliedScaleFactor;
    // Content is laid out in base units, and the window is the base size times the factor,
    // rounded.
    content.setTransform (juce::AffineTransform::scale (s));
    setSize (juce::roundToInt (static_cast<float> (baseWidth) * s), juce::roundToInt (static_cast<float> (layoutHeight) * s));
    repaint();
}

int ZolvanEditor::readStereoModeIndex() const
{
    const auto* raw = zolvanProcessor.apvts.getRawParameterValue (ids::stereoMode);
    // Adding 0.5 rounds to the nearest index before truncation, so 2.6 becomes 3. The clamp keeps
    // the index within the four modes; a missing parameter reads as 0.
    const auto index = raw != nullptr ? static_cast<int> (raw->load() + 0.5f) : 0;
    return juce::jlimit (0, 3, index);
}

int ZolvanEditor::readRailIndex() const
{
    const auto* raw = zolvanProcessor.apvts.getRawParameterValue (ids::railMode);
    // A missing parameter reads as index 0.
    return raw != nullptr ? choiceIndexFromRaw (raw->load(), choiceLists.railModeChoices.size()) : 0;
}

void ZolvanEditor::updateLayoutForChannels (bool force)
{
    const auto channels = zolvanProcessor.mainBusChannels.load();
    const auto mode = readStereoModeIndex();
    // `tick` calls this every tick, so it returns early unless the mode or channel count changed.
    if (! force && mode == lastLayoutStereoMode && channels == lastLayoutChannelCount)
        return;

    lastLayoutStereoMode = mode;
    lastLayoutChannelCount = channels;
    // Panel B, the stereo mode button and the wide width are used only for more than one main-bus
    // channel.
    showsPanelB = channels > 1;
    baseWidth = showsPanelB ? wideWidth : narrowWidth;

    setPanelVisible (panelB, showsPanelB);
    if (stereoModeButton != nullptr)
    {
        stereoModeButton->setVisible (showsPanelB);
        stereoModeButton->setButtonText (choiceLists.stereoModeChoices[mode]);
    }

    content.setBounds (0, 0, baseWidth, layoutHeight);
    applyUiScale();
    // `setSize` in `applyUiScale` leads to `resized` only when the size changes; this call lays
    // out the panels even when it did not.
    resized();
    repaint();
}

void ZolvanEditor::resized()
{
    ++layoutGeneration;
    layoutChannelPanel (*this, panelA, 12, 0);
    // The right column starts at 444 units with one panel, or at 876 (444 + 432) with panel B.
    panelWidth = 444;
    auto c = panelWidth;
    if (showsPanelB)
    {
        layoutChannelPanel (*this, panelB, panelWidth, 1);
        c = panelWidth + 432;
    }
    rightColumnX = c;

    const auto place = [] (juce::Component* widget, int x, int y, int w, int h)
    {
        if (widget != nullptr)
            widget->setBounds (x, y, w, h);
    };
    place (stereoModeButton.get(), c + 12, 468, 120, 24);
    place (display.get(), c + 10, 126, 124, 104);
    place (barMeters.get(), c + 10, 238, 124, 134);
    place (inputTrimKnob.get(), c + 8, 376, 62, 84);
    place (outputTrimKnob.get(), c + 74, 376, 62, 84);
    for (int i = 0; i < 3; ++i)
        place (powerLamps[(size_t) i].get(), c + 42, 498 + 19 * i, 16, 16);
    place (powerToggle.get(), c + 59, 510, 26, 30);
    // Stored in content units; `tick` scales it to window pixels before repainting.
    railLegendBounds = {c + 7, 498, 32, 54};
    // Sits 12 units from the right edge: 34 in from the edge, 22 wide.
    place (optionsButton.get(), baseWidth - 34, 17, 22, 22);
    // "<" at 273 units from the right edge, the name from 247, ">" ending 51 from
    // it.
    place (presetBar.get(), baseWidth - 273, 17, 222, 22);
}

//==============================================================================
void ZolvanEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // The clock runs only while the window has a peer. The `isRunning` check matters because
    // `start` would restart a running clock.
    if (getPeer() == nullptr)
        ticker.stop();
    else if (! ticker.isRunning())
        ticker.start (tickIntervalMs);
}

void ZolvanEditor::onTickTimer()
{
    // Taking a window off the desktop tells its children nothing. The clock runs on until the
    // window goes or comes back: stopping it here, inside the loop's own callback, would change
    // the loop's descriptors while the host walks them.
    if (getPeer() != nullptr)
        tick();
}

void ZolvanEditor::tick()
{
    if (linking != nullptr)
        linking->consumePendingMirrors();
    // Picks up mode or channel changes made by the host or a state load, not only those made
    // through the menu.
    updateLayoutForChannels (false);
    // A state loaded while the window is open may carry another scale.
    if (zolvanProcessor.uiScale.load() != appliedUiScale)
        applyUiScale();

    if (panelA.vuMeter != nullptr)
        updatePanelVu (*panelA.vuMeter, 0);
    updatePanelLamps (panelA, 0);
    refreshPanelButtons (panelA, 0);

    const auto rail = readRailIndex();
    if (rail != lastRailIndex)
    {
        lastRailIndex = rail;
        if (railLegendBounds.getWidth() > 0 && railLegendBounds.getHeight() > 0)
            repaint (railLegendBounds.toFloat().transformedBy (juce::AffineTransform::scale (appliedScaleFactor)).getSmallestIntegerContainer());
    }

    // Panel B's meter, lamps and buttons are updated only while it is shown.
    if (showsPanelB)
    {
        if (panelB.vuMeter != nullptr)
            updatePanelVu (*panelB.vuMeter, 1);
        updatePanelLamps (panelB, 1);
        refreshPanelButtons (panelB, 1);
    }

    if (display != nullptr)
        display->updateDisplay();
    if (barMeters != nullptr)
        barMeters->updateMeters();
}

void ZolvanEditor::updatePanelVu (OstrellVU& meter, int panelIndex)
{
    if (meter.vuMode)
    {
        // The meter is held out of VU mode and fed gain reduction every tick.
        meter.vuMode = false;
        meter.repaint();
    }
    meter.setCaption ({});

    const auto channel = (size_t) juce::jlimit (0, 1, panelIndex);
    meter.targetValue = zolvanProcessor.channelMeters[channel].gainReductionDb.load();

    juce::String label;
    if (showsPanelB)
    {
        const auto midSide = readStereoModeIndex() == static_cast<int> (StereoMode::midSide);
        // With one panel the label stays empty. With two, it is "Mid"/"Side" in mid-side mode and
        // "Left"/"Right" otherwise.
        label = panelIndex == 0 ? (midSide ? "Mid" : "Left") : (midSide ? "Side" : "Right");
    }
    meter.setChannelLabel (label);

    // Smoothing, settling and the paint key are the meter's own.
    meter.advanceNeedle();
}

void ZolvanEditor::updatePanelLamps (ChannelPanel& panel, int panelIndex)
{
    const auto channel = (size_t) juce::jlimit (0, 1, panelIndex);
    if (panel.grLimitLamp != nullptr)
    {
        // Full scale is 6 dB: 3 dB lights the lamp halfway. A rise of 1.0 jumps to the target at
        // once, while the fall of 0.12 eases down.
        const auto target = juce::jlimit (0.0f, 1.0f, zolvanProcessor.channelMeters[channel].grLimitDb.load() / 6.0f);
        moveLamp (*panel.grLimitLamp, target, 1.0f, 0.12f, 0.002f);
    }

    // Linked sets share set A's dynamic EQ, so both panels show its bands.
    const auto set = isDualChannel (zolvanProcessor) ? channel : 0;
    for (size_t band = 0; band < panel.deqLamps.size(); ++band)
        if (auto* lamp = panel.deqLamps[band].get())
        {
            // Three bands per set, so set 1 band 2 reads index 5. The absolute value lets cut and
            // boost light the lamp alike.
            const auto gainDb = zolvanProcessor.deqBandGainDb[3 * set + band].load();
            moveLamp (*lamp, juce::jlimit (0.0f, 1.0f, std::abs (gainDb) / 6.0f), 0.65f, 0.22f, 0.004f);
        }
}

void ZolvanEditor::refreshPanelButtons (ChannelPanel& panel, int panelIndex)
{
    // Each panel keeps its own cached looks, indexed in the order of `getStatefulButtons`. A
    // button repaints only when its state, caption or accent differs from the cache.
    auto& looks = buttonLooks[(size_t) juce::jlimit (0, 1, panelIndex)];
    const auto buttons = panel.getStatefulButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        if (button == nullptr)
            continue;
        ButtonLook look;
        look.valid = true;
        look.on = button->isOn != nullptr && button->isOn();
        look.caption = button->captionGetter != nullptr ? button->captionGetter() : button->caption;
        look.accent = button->accentGetter != nullptr ? button->accentGetter() : button->accentColour;
        if (! (look == looks[i]))
        {
            looks[i] = std::move (look);
            button->repaint();
        }
    }
}

//==============================================================================
void ZolvanEditor::onBypassChanged (float value)
{
    // A bypass value below 0.5 counts as powered.
    isPowered = value < 0.5f;
    if (powerToggle != nullptr && powerToggle->isOn != isPowered)
    {
        powerToggle->isOn = isPowered;
        powerToggle->repaint();
    }
    for (auto& lamp : powerLamps)
    {
        // Power lamps switch fully on or off at once, with no easing.
        const auto level = isPowered ? 1.0f : 0.0f;
        if (lamp != nullptr && ! juce::exactlyEqual (lamp->level, level))
        {
            lamp->level = level;
            lamp->repaint();
        }
    }
    setPowered (display.get(), isPowered);
    setPowered (barMeters.get(), isPowered);
    setPowered (panelA.vuMeter.get(), isPowered);
    setPowered (panelB.vuMeter.get(), isPowered);
    repaint();
}

void ZolvanEditor::togglePower()
{
    if (bypassAttachment != nullptr)
        bypassAttachment->setValueAsCompleteGesture (isPowered ? 1.0f : 0.0f);
}

//==============================================================================
void ZolvanEditor::showOptionsMenu()
{
    // The safe pointer makes the async callback find nothing if the window was deleted while the
    // menu was open.
    juce::Component::SafePointer<juce::Component> self (this);
    buildOptionsMenu (zolvanProcessor, &lookAndFeel)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton.get()),
                        [self] (int result)
                        {
                            if (auto* editor = getEditorFromCallback (self))
                                if (applyOptionsMenuResult (editor->zolvanProcessor, result) == OptionsMenuOutcome::uiScaleChanged)
                                    editor->applyUiScale();
                        });
}

void ZolvanEditor::showStereoModeMenu()
{
    juce::Component::SafePointer<juce::Component> self (this);
    buildStereoModeMenu (zolvanProcessor, &lookAndFeel)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (stereoModeButton.get()),
                        [self] (int result)
                        {
                            // Items 1 to 4 are the modes; 0 is a dismissed menu.
                            if (auto* editor = getEditorFromCallback (self); editor != nullptr && result > 0)
                                if (editor->linking != nullptr && editor->linking->applyStereoModeChoice (result - 1))
                                    editor->updateLayoutForChannels (true);
                        });
}

void ZolvanEditor::dismissOwnMenus()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (modal == nullptr)
        return;

    // Menus of this window draw with its look-and-feel; they are taken off it
    // first, so that nothing left on screen until the menus are deleted refers to
    // it.
    std::vector<juce::Component::SafePointer<juce::Component>> menus;
    // Menus are gathered first and acted on afterwards, so leaving modal state, which changes the
    // manager's list, does not shift the indices being walked.
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* c = modal->getModalComponent (i); c != nullptr && c != this && &c->getLookAndFeel() == &lookAndFeel)
            menus.emplace_back (c);
    for (auto& menu : menus)
        if (menu != nullptr)
            menu->setLookAndFeel (nullptr);
    for (auto& menu : menus)
        if (menu != nullptr)
        {
            // Exits with 0, which the stereo-mode callback treats as a dismissed menu.
            menu->exitModalState (0);
            menu->setVisible (false);
        }
}
} // namespace zolvan
