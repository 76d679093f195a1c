/*
 * Builds, places and shows or hides the widgets of one channel's control panel. buildChannelPanel
 * looks up parameters by id plus the channel suffix, or by a global id, and creates the knobs,
 * lamps, buttons, order switch and needle meter. It adds each to the editor's content as it goes,
 * so creation order sets z-order, and returns the filled ChannelPanel. A knob or switch whose
 * parameter is not found stays null, but every button is created and keeps whatever pointer was
 * found. layoutChannelPanel then sets bounds, mirroring the upper block for panel 1, and records
 * legend and frame rectangles on the editor; setPanelVisible walks getWidgets.
 */
#include "ChannelPanel.h"

#include "PanelTexts.h"
#include "ZolvanEditor.h"

#include "../controls/DeqOrderSwitch.h"
#include "../controls/Lamps.h"
#include "../controls/OstrellVU.h"
#include "../controls/Palette.h"
#include "../controls/ReleaseKnob.h"
#include "../controls/ShadowedKnob.h"
#include "../controls/ZolvanPushButton.h"
#include "../processor/GainComputer.h"
#include "../processor/Parameters.h"
#include "../processor/ValueTexts.h"

namespace zolvan
{
// The special members are defaulted in this file, after the widget headers above are included.
ChannelPanel::ChannelPanel() = default;
ChannelPanel::~ChannelPanel() = default;
// A noexcept move is needed because buildChannelPanel fills a local panel and returns it by value.
ChannelPanel::ChannelPanel (ChannelPanel&&) noexcept = default;
ChannelPanel& ChannelPanel::operator= (ChannelPanel&&) noexcept = default;

// The order is five unit buttons, then shelf, voice, low THD, detector tap, the two external
// side-chain buttons, detector mode and rail, 13 in all; the order switch is not included. For a
// panel that buildChannelPanel has not filled, every entry is null.
std::array<ZolvanPushButton*, ChannelPanel::numStatefulButtons> ChannelPanel::getStatefulButtons() const
{
    return {unitButtons[0].get(), unitButtons[1].get(), unitButtons[2].get(), unitButtons[3].get(), unitButtons[4].get(), shelfButton.get(), voiceButton.get(),
            lowThdButton.get(), detTapButton.get(), extScCompButton.get(), extScDeqButton.get(), detModeButton.get(), railButton.get()};
}

std::vector<juce::Component*> ChannelPanel::getWidgets() const
{
    // Every widget that buildChannelPanel can create appears exactly once, including the order
    // switch that getStatefulButtons leaves out.
    std::vector<juce::Component*> widgets;
    // Null members are skipped, so callers such as setPanelVisible can dereference every entry.
    const auto add = [&widgets] (juce::Component* c)
    {
        if (c != nullptr)
            widgets.push_back (c);
    };
    add (vuMeter.get());
    add (scHpfKnob.get());
    for (auto& b : unitButtons)
        add (b.get());
    add (railButton.get());
    add (voiceButton.get());
    for (auto* k :
         {inputKnob.get(), makeupKnob.get(), ratioKnob.get(), attackKnob.get(), mixKnob.get(), thresholdKnob.get(), grLimitKnob.get(), driveKnob.get()})
        add (k);
    add (releaseKnob.get());
    add (grLimitLamp.get());
    for (auto& l : deqLamps)
        add (l.get());
    for (auto& k : deqAmountKnobs)
        add (k.get());
    add (colourKnob.get());
    add (transientKnob.get());
    for (auto& k : toneKnobs)
        add (k.get());
    add (shelfButton.get());
    add (deqOrderSwitch.get());
    for (auto* b : {lowThdButton.get(), detTapButton.get(), extScCompButton.get(), extScDeqButton.get(), detModeButton.get()})
        add (b);
    return widgets;
}

namespace
{
    // Blue faces go on the upper knob rows; useBlackFace swaps in the black face for the lower
    // rows.
    const char* const blueFace = "zolvan_knob_blue.png";
    const char* const blackFace = "zolvan_knob_black.png";

    /** The pink of the selected unit, lightened so the letter stays readable on it.
     */
    juce::Colour unitAccent() { return juce::Colour (0xffef4d9b).interpolatedWith (juce::Colours::white, 0.45f); }

    // Callers pass {} for the middle label when only the two ends should be labelled.
    juce::StringArray makeTickLabels (const juce::String& low, const juce::String& mid, const juce::String& high) { return {low, mid, high}; }

    std::unique_ptr<ShadowedKnob> makeShadowedKnob (juce::RangedAudioParameter* parameter, int stepCount, const juce::StringArray& choiceLabels,
                                                    float arcDegrees, const juce::StringArray& tickLabels)
    {
        // A null result lets the caller's if-assignment skip all further setup of a missing knob.
        if (parameter == nullptr)
            return nullptr;
        return std::make_unique<ShadowedKnob> (*parameter, stepCount, choiceLabels, Palette::knobBody, arcDegrees, tickLabels, Palette::text);
    }

    /** The ratio knob: a stepped knob with the ratio names around it and no accent.
     */
    std::unique_ptr<ShadowedKnob> makeShadowedKnob (juce::RangedAudioParameter* parameter, int stepCount, float arcDegrees)
    {
        if (parameter == nullptr)
            return nullptr;
        return std::make_unique<ShadowedKnob> (*parameter, stepCount, choiceLists.ratioChoices, Palette::knobBody, arcDegrees, juce::StringArray(),
                                               juce::Colour());
    }

    std::unique_ptr<ReleaseKnob> makeReleaseKnob (juce::RangedAudioParameter* release, juce::RangedAudioParameter* releaseMode,
                                                  const juce::StringArray& tickLabels)
    {
        // Both the release time and release mode parameters are needed; if either is missing, no
        // knob is made.
        if (release == nullptr || releaseMode == nullptr)
            return nullptr;
        return std::make_unique<ReleaseKnob> (*release, *releaseMode, releaseToText, tickLabels);
    }

    /** Shows a widget and puts it in front of what `content` holds so far. */
    template <typename Widget>
    Widget* addToContent (ZolvanEditor& editor, Widget* widget)
    {
        // A z-order index of -1 puts the widget in front of the existing children, so the call
        // order in buildChannelPanel decides which widget covers which.
        if (widget != nullptr)
            editor.content.addAndMakeVisible (*widget, -1);
        return widget;
    }

    /** The black-faced knobs of the lower rows share their look. */
    void useBlackFace (ShadowedKnob& knob)
    {
        // This runs after makePanelKnob, so its face image, middle emphasis and white labels
        // replace the blue-face settings made there.
        knob.emphasiseMiddle = true;
        knob.middleLabelOffset = 7.0f;
        knob.labelColour = juce::Colours::white;
        knob.setKnobImage (blackFace, 1.0f);
        knob.fixedRadius = 20.0f;
    }

    std::unique_ptr<ZolvanPushButton> makeButton (ZolvanEditor& editor, const juce::String& caption, std::function<bool()> isOn, std::function<void()> onClick)
    {
        // The button is never null and is added to content at once, so the setName calls in
        // buildChannelPanel need no null check.
        auto button = std::make_unique<ZolvanPushButton> (caption, std::move (isOn), std::move (onClick));
        addToContent (editor, button.get());
        return button;
    }
} // namespace

// The id is looked up as given, with no channel suffix. The knob is continuous (step count 0) on a
// ±18 scale, has a white face drawn at 1.15 scale, and is null when the parameter is missing.
std::unique_ptr<ShadowedKnob> makeTrimKnob (ZolvanEditor& editor, const juce::String& id, const juce::String& caption)
{
    auto* parameter = editor.findParameter (id);
    if (parameter == nullptr)
        return nullptr;
    auto knob =
        std::make_unique<ShadowedKnob> (*parameter, 0, juce::StringArray(), Palette::trimKnobBody, 270.0f, makeTickLabels ("-18", "0", "+18"), juce::Colour());
    knob->caption = caption;
    knob->readoutHeight = 12.0f;
    knob->valueToText = signedDbText;
    knob->emphasiseMiddle = true;
    knob->minorTicks = true;
    knob->detentMarks = true;
    knob->hideEndMarks = true;
    knob->labelColour = Palette::text;
    knob->captionColour = Palette::text;
    knob->setKnobImage ("vorne_knob_white.png", 1.15f);
    addToContent (editor, knob.get());
    return knob;
}

// Per-channel parameters are found by id plus suffix; ids:: parameters such as saturation, colour,
// deqOrder, revision, railMode and voiceMode are found without it, so both panels drive the same
// ones. panelIndex becomes a string used in component names.
ChannelPanel buildChannelPanel (ZolvanEditor& editor, const juce::String& suffix, int panelIndex)
{
    ChannelPanel panel;
    // The channel suffix is appended, so the id "input" is looked up as "input" followed by that
    // suffix.
    const auto find = [&editor, &suffix] (const char* id)
    { return editor.findParameter (id + suffix); };
    // The result is null both when the parameter is missing and when it is not a choice parameter.
    const auto findChoice = [&find] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice*> (find (id)); };
    const auto index = juce::String (panelIndex);

    // Builds a continuous blue-faced knob (step count 0) with a caption, readout and tick labels.
    // End marks are hidden whenever tick labels are given. Returns null without touching content
    // when the parameter is missing.
    const auto makePanelKnob =
        [&] (const char* id, const juce::String& caption, const juce::StringArray& tickLabels, std::function<juce::String (float)> valueToText)
    {
        auto* parameter = find (id);
        std::unique_ptr<ShadowedKnob> knob;
        if (parameter == nullptr)
            return knob;
        knob = std::make_unique<ShadowedKnob> (*parameter, 0, juce::StringArray(), Palette::knobBody, 270.0f, tickLabels, Palette::text);
        knob->caption = caption;
        knob->readoutHeight = 14.0f;
        knob->valueToText = std::move (valueToText);
        knob->captionColour = Palette::text;
        knob->detentMarks = true;
        knob->tickLabelOffset = -4.0f;
        knob->hideEndMarks = ! tickLabels.isEmpty();
        knob->tickLabelHeight = 8.0f;
        knob->setKnobImage (blueFace, 1.0f);
        knob->fixedRadius = 20.0f;
        addToContent (editor, knob.get());
        return knob;
    };

    // 1. The main knobs, in the order that fixes their z-order.
    panel.inputKnob = makePanelKnob ("input", "INPUT", makeTickLabels ("-24", "0", "+24"), signedDbText);
    panel.makeupKnob = makePanelKnob ("makeup", "MAKEUP", makeTickLabels ("-10", "0", "+20"), signedDbText);
    // Only the attack ends are labelled, taken from attackTickLabel at 0.0 and 1.0.
    panel.attackKnob = makePanelKnob ("attack", "ATTACK", makeTickLabels (attackTickLabel (0.0), {}, attackTickLabel (1.0)), attackToText);
    panel.mixKnob = makePanelKnob ("mix", "MIX", makeTickLabels ("0", "50", "100"), mixPercentText);

    // The threshold uses a stepped knob with 31 steps, stepped tick labels and a 0.5 snap
    // interval. Unlike makePanelKnob, it is added to content only after its setup.
    if ((panel.thresholdKnob = makeShadowedKnob (find ("threshold"), 31, {}, 270.0f, makeTickLabels ("-40", "-20", "0"))))
    {
        auto& k = *panel.thresholdKnob;
        k.caption = "THRESHOLD";
        k.valueToText = thresholdText;
        k.readoutHeight = 14.0f;
        k.captionColour = Palette::text;
        k.tickLabelHeight = 8.0f;
        k.steppedTickLabels = true;
        k.emphasiseMiddle = true;
        k.snapInterval = 0.5f;
        k.detentMarks = true;
        k.hideEndMarks = true;
        k.setKnobImage (blueFace, 1.0f);
        k.fixedRadius = 20.0f;
        k.readoutGap = 7.0f;
        addToContent (editor, &k);
    }

    // The gain-reduction limit ends read OFF and AMP.
    panel.grLimitKnob = makePanelKnob ("grLimit", "GR LIMIT", makeTickLabels ("OFF", {}, "AMP"), grLimitToText);

    // The release knob combines two parameters. Its detent step is set after adding and stays 0.1
    // ms.
    if ((panel.releaseKnob = makeReleaseKnob (find ("release"), find ("releaseMode"), makeTickLabels (releaseTickLabel (0.0), {}, releaseTickLabel (1.0)))))
    {
        addToContent (editor, panel.releaseKnob.get());
        panel.releaseKnob->detentStepMs = 0.1;
    }

    // The step count equals the number of ratio choices, so each step lands on one choice, whose
    // label is drawn around the knob.
    if ((panel.ratioKnob = makeShadowedKnob (find ("ratio"), choiceLists.ratioChoices.size(), 270.0f)))
    {
        auto& k = *panel.ratioKnob;
        k.caption = "RATIO";
        k.valueToText = ratioText;
        k.readoutHeight = 14.0f;
        k.captionColour = Palette::text;
        k.detentMarks = true;
        k.hideEndMarks = true;
        k.labelColour = Palette::text;
        k.setKnobImage (blueFace, 1.0f);
        k.fixedRadius = 20.0f;
        k.choiceLabelHeight = 7.0f;
        k.choiceLabelOffset = -6.0f;
        addToContent (editor, &k);
    }

    // Drive reads the global saturation parameter, so the drive knobs of both panels move
    // together.
    if ((panel.driveKnob = makeShadowedKnob (editor.findParameter (ids::saturation), 0, {}, 270.0f, makeTickLabels ("0", {}, "100"))))
    {
        auto& k = *panel.driveKnob;
        k.caption = "DRIVE";
        k.valueToText = drivePercentText;
        k.readoutHeight = 14.0f;
        k.captionColour = Palette::text;
        k.detentMarks = true;
        k.hideEndMarks = true;
        k.tickLabelHeight = 8.0f;
        k.setKnobImage (blueFace, 1.0f);
        k.fixedRadius = 20.0f;
        addToContent (editor, &k);
    }

    // 2. Lamps.
    panel.grLimitLamp = std::make_unique<GrLimitLamp>();
    // The lamps are added after the main knobs, so they draw in front of them.
    addToContent (editor, panel.grLimitLamp.get());
    // Each slot in deqLamps gets a fresh lamp, whatever the array's size.
    for (auto& lamp : panel.deqLamps)
    {
        lamp = std::make_unique<DeqActivityLamp>();
        addToContent (editor, lamp.get());
    }

    // 3. The lower rows: dynamic-EQ amounts, colour, transient and tone.
    const char* const deqIds[]{"deqLfAmt", "deqMfAmt", "deqHfAmt"};
    const char* const deqCaptions[]{"D-EQ LF", "D-EQ MF", "D-EQ HF"};
    // band indexes the id and caption arrays and panel.deqAmountKnobs together; the black face is
    // applied only when the knob was made.
    for (size_t band = 0; band < 3; ++band)
        if ((panel.deqAmountKnobs[band] = makePanelKnob (deqIds[band], deqCaptions[band], makeTickLabels ("-100", "0", "+100"), signedPercentText)))
        {
            useBlackFace (*panel.deqAmountKnobs[band]);
            // This gap is set after useBlackFace, which does not touch it.
            panel.deqAmountKnobs[band]->readoutGap = 7.0f;
        }

    // Colour is a global, stepped parameter with one step per colour choice; the ends read OFF and
    // 9.
    if ((panel.colourKnob =
             makeShadowedKnob (editor.findParameter (ids::colour), choiceLists.colourChoices.size(), {}, 270.0f, makeTickLabels ("OFF", {}, "9"))))
    {
        auto& k = *panel.colourKnob;
        k.caption = "COLOUR";
        k.valueToText = colourText;
        k.captionColour = Palette::text;
        k.detentMarks = true;
        k.setKnobImage (blackFace, 1.0f);
        k.fixedRadius = 20.0f;
        k.steppedTickLabels = true;
        k.tickLabelHeight = 8.0f;
        k.hideEndMarks = true;
        k.readoutHeight = 14.0f;
        k.readoutGap = 7.0f;
        addToContent (editor, &k);
    }

    // fitTickLabels and endLabelScale are set before useBlackFace and survive it, because
    // useBlackFace does not change them.
    if ((panel.transientKnob = makePanelKnob ("transient", "TRANSIENT", makeTickLabels ("SUSTAIN", "0", "PUNCH"), signedPercentText)))
    {
        auto& k = *panel.transientKnob;
        k.fitTickLabels = true;
        k.endLabelScale = 0.8f;
        useBlackFace (k);
        k.readoutHeight = 14.0f;
        k.readoutGap = 7.0f;
    }

    const char* const toneIds[]{"toneLfDb", "toneMfDb", "toneHfDb"};
    const char* const toneCaptions[]{"LF TONE", "MF TONE", "HF TONE"};
    for (size_t band = 0; band < 3; ++band)
        if ((panel.toneKnobs[band] = makePanelKnob (toneIds[band], toneCaptions[band], makeTickLabels ("-6", "0", "+6"), signedDbText)))
            useBlackFace (*panel.toneKnobs[band]);

    // 4. Shelf button and order switch.
    auto* toneShape = findChoice ("toneShape");
    // The shelf button is made even when toneShape is null, and its callbacks receive that pointer
    // as captured.
    panel.shelfButton = makeButton (
        editor, "SHELF", [toneShape]
        { return isShelfOn (toneShape); },
        [toneShape]
        { toggleShelf (toneShape); });
    // The getter replaces the fixed "SHELF" caption at every paint.
    panel.shelfButton->captionGetter = [toneShape]
    { return shelfCaption (toneShape); };
    // The order switch exists only if the global deqOrder parameter is found.
    if (auto* deqOrder = editor.findParameter (ids::deqOrder))
    {
        panel.deqOrderSwitch = std::make_unique<DeqOrderSwitch> (*deqOrder);
        addToContent (editor, panel.deqOrderSwitch.get());
        // Names append the panel index, so panel 1's switch is "zolvanDeqOrderSw1".
        panel.deqOrderSwitch->setName ("zolvanDeqOrderSw" + index);
    }
    if (panel.colourKnob != nullptr)
        panel.colourKnob->setName ("zolvanColour" + index);
    if (panel.transientKnob != nullptr)
        panel.transientKnob->setName ("zolvanTransient" + index);

    // 5. Detector and side-chain options.
    auto* lowThd = find ("lowThd");
    panel.lowThdButton = makeButton (
        editor, "LOW THD", [lowThd]
        { return isLowThdOn (lowThd); },
        [lowThd]
        { cycleLowThd (lowThd); });
    panel.lowThdButton->captionGetter = [lowThd]
    { return lowThdCaption (lowThd); };
    auto* detTap = find ("detTap");
    // The F/B button keeps its fixed caption because it has no captionGetter.
    panel.detTapButton = makeButton (
        editor, "F/B", [detTap]
        { return isFeedbackTap (detTap); },
        [detTap]
        { toggleDetTap (detTap); });
    auto* scSource = find ("scSource");
    auto* scDest = find ("scDest");
    // Both external side-chain buttons read and write the same pair of parameters, scSource and
    // scDest.
    panel.extScCompButton = makeButton (
        editor, "EXT SC COMP", [scSource, scDest]
        { return isExtScCompOn (scSource, scDest); },
        [scSource, scDest]
        { toggleExtScComp (scSource, scDest); });
    panel.extScDeqButton = makeButton (
        editor, "EXT SC D-EQ", [scSource, scDest]
        { return isExtScDeqOn (scSource, scDest); },
        [scSource, scDest]
        { toggleExtScDeq (scSource, scDest); });
    auto* detMode = find ("detMode");
    panel.detModeButton = makeButton (
        editor, "DET MODE", [detMode]
        { return isRmsDetection (detMode); },
        [detMode]
        { toggleDetMode (detMode); });
    panel.detModeButton->captionGetter = [detMode]
    { return detModeCaption (detMode); };
    // No null check is needed because makeButton always returns a button.
    panel.lowThdButton->setName ("zolvanLowThdBtn" + index);
    panel.detTapButton->setName ("zolvanFbBtn" + index);
    panel.extScCompButton->setName ("zolvanExtScCompBtn" + index);
    panel.extScDeqButton->setName ("zolvanExtScDeqBtn" + index);
    panel.detModeButton->setName ("zolvanDetModeBtn" + index);

    // 6. Side-chain high-pass.
    panel.scHpfKnob = makePanelKnob ("scHpf", "SC HPF", makeTickLabels ("OFF", {}, "300"), scHpfText);

    // 7. Units, rail and voice: global parameters shared by both panels.
    auto* revision = dynamic_cast<juce::AudioParameterChoice*> (editor.findParameter (ids::revision));
    // Each unit button gets a letter from 'A' + unit, so units 0 to 4 read A to E. All five
    // buttons point at the one global revision choice.
    for (int unit = 0; unit < 5; ++unit)
    {
        auto& button = panel.unitButtons[(size_t) unit];
        button = makeButton (
            editor, juce::String::charToString ((juce::juce_wchar) ('A' + unit)), [revision, unit]
            { return isUnitSelected (revision, unit); },
            [revision, unit]
            { selectUnit (revision, unit); });
        button->accentColour = unitAccent();
        // The repaint makes the new accent show.
        button->repaint();
        // Unit button names use the suffix, not the index, so unit 2 becomes "zolvanUnitBtn2"
        // followed by the suffix; the shelf button below is named the same way.
        button->setName ("zolvanUnitBtn" + juce::String (unit) + suffix);
    }
    auto* rail = editor.findParameter (ids::railMode);
    panel.railButton = makeButton (
        editor, "RAIL", [rail]
        { return isRailOn (rail); },
        [rail]
        { cycleRail (rail); });
    // Rail and voice take both their caption and their accent from their parameter at every paint.
    panel.railButton->captionGetter = [rail]
    { return railCaption (rail); };
    panel.railButton->accentGetter = [rail]
    { return railAccent (rail); };
    panel.railButton->setName ("zolvanRailBtn" + index);
    auto* voice = editor.findParameter (ids::voiceMode);
    panel.voiceButton = makeButton (
        editor, "VOICE", [voice]
        { return isVoiceOn (voice); },
        [voice]
        { cycleVoice (voice); });
    panel.voiceButton->captionGetter = [voice]
    { return voiceCaption (voice); };
    panel.voiceButton->accentGetter = [voice]
    { return voiceAccent (voice); };
    panel.voiceButton->setName ("zolvanVoiceBtn" + index);
    panel.shelfButton->setName ("zolvanShelfBtn" + suffix);

    // 8. The needle meter, as a gain-reduction meter on the window's real face.
    panel.vuMeter = std::make_unique<OstrellVU>();
    {
        // The meter's current style is copied, edited and moved back in one assignment, followed
        // by reloadImages and repaint.
        auto style = panel.vuMeter->style;
        style.faceOnFile = "zolvan_vu_face_real_on.png";
        style.faceOffFile = "zolvan_vu_face_real_off.png";
        style.bezelOnFile = "zolvan_vu_bezel_v2_on_faint.png";
        style.bezelOffFile = "zolvan_vu_bezel_v2_off_faint.png";
        style.windowInsetX = 0.04054054f;
        style.windowInsetY = 0.054545455f;
        style.markColour = juce::Colour (0xffe8e8ec);
        style.needleColour = juce::Colour (0xfff0f0f4);
        style.legendText = "dB";
        style.subLegendText = "COMPRESSION";
        style.windowLeft = 0.103041f;
        style.windowRight = 0.896959f;
        style.windowTop = 0.036364f;
        style.windowBottom = 0.718182f;
        style.pivotInWindow = false;
        style.needleLengthScale = 0.77f;
        style.sweepDegrees = 48.0f;
        style.labelScale = 0.85f;
        style.bottomSigns = true;
        style.showVuLabel = false;
        style.grScale = true;
        style.pivotYFraction = 0.98f;
        style.darkFace = true;
        style.hideGrArc = true;
        // The marks run from 0 to 20 in steps of 4, matching grFullScaleDb of 20, on a linear
        // scale.
        style.grMarks = {0, 4, 8, 12, 16, 20};
        style.grLinear = true;
        style.grFullScaleDb = 20.0f;
        style.cachedLayers = true;

        auto& shadow = style.shadowLayer;
        shadow.enabled = true;
        shadow.lengthScale = 1.4879f;
        shadow.offsetX = 0.0634f;
        shadow.offsetY = -37.2437f;
        shadow.width = 2.9758f;
        shadow.blurStart = 0.1f;
        shadow.blurEnd = 2.4618f;
        shadow.intensity = 0.7813f;
        shadow.fadeStart = 23.2894f;
        shadow.fadeEnd = 69.3344f;

        auto& glow = style.glowLayer;
        glow.enabled = true;
        glow.lengthScale = 1.0f;
        glow.offsetX = 0.0f;
        glow.offsetY = 0.0f;
        glow.width = 1.1f;
        glow.blurStart = 1.0058f;
        glow.blurEnd = 1.0058f;
        glow.intensity = 0.5526f;
        glow.fadeStart = 60.0f;
        glow.fadeEnd = 130.0f;
        glow.colour = juce::Colour (0xfffafcff);
        glow.exponentialProfile = true;

        style.needleGradient = true;
        style.needleGradientStops = {{0.0f, juce::Colour (0xffffffff)}, {0.45f, juce::Colour (0xffffffff)}, {0.5f, juce::Colour (0xfffcffff)}, {0.55f, juce::Colour (0xfff8fdff)}, {0.6f, juce::Colour (0xfff4f9fe)}, {0.65f, juce::Colour (0xfff1f6fc)}, {0.7f, juce::Colour (0xffeff3f9)}, {0.75f, juce::Colour (0xffeef1f7)}, {0.8f, juce::Colour (0xffedeff4)}, {0.85f, juce::Colour (0xffedeef3)}, {0.9f, juce::Colour (0xffecedf1)}, {0.95f, juce::Colour (0xffebecf0)}};
        style.needleUnpoweredColour = juce::Colour (0xffe7e7ea);
        style.taperedNeedle = true;
        style.needleBaseWidth = 1.6f;
        style.needleTipWidth = 1.3f;
        style.useWindowLayer = true;
        style.layerFollowsScale = true;
        style.snapWindowClip = true;
        style.skipCoveredPaint = true;

        panel.vuMeter->style = std::move (style);
        panel.vuMeter->reloadImages();
        panel.vuMeter->repaint();
    }
    // These settings are set after the style swap and are not part of the style.
    panel.vuMeter->smoothing = 0.11f;
    panel.vuMeter->repaintOnlyOnChange = true;
    panel.vuMeter->setCaption ({});
    // The meter is added to content last, so it sits in front of every other widget of this panel.
    addToContent (editor, panel.vuMeter.get());

    // 9. Detents, in the units each knob shows.
    const auto preset = [] (ShadowedKnob* k, int n, std::function<double (float)> toDisplay = {}, std::function<float (double)> fromDisplay = {})
    {
        if (k != nullptr)
            k->setDetentPreset (n, std::move (toDisplay), std::move (fromDisplay));
    };
    // Like preset, but takes a fixed step size and passes an empty reverse conversion.
    const auto step = [] (ShadowedKnob* k, double s, std::function<double (float)> toDisplay = {})
    {
        if (k != nullptr)
            k->setDetentStep (s, std::move (toDisplay), {});
    };
    preset (panel.inputKnob.get(), 1);
    step (panel.makeupKnob.get(), 1.0);
    preset (panel.thresholdKnob.get(), 1);
    // Attack detents are worked out in milliseconds through attackKnobToMs.
    preset (panel.attackKnob.get(), 2, [] (float v)
            { return attackKnobToMs ((double) v); });
    preset (panel.mixKnob.get(), 3);
    step (panel.grLimitKnob.get(), 1.0, [] (float v)
          { return grLimitToDb ((double) v); });
    preset (panel.ratioKnob.get(), 5);
    // Drive detents convert both ways between the saturation value and the percent shown.
    preset (panel.driveKnob.get(), 3, saturationToPercent, percentToSaturation);
    preset (panel.scHpfKnob.get(), 4);
    preset (panel.colourKnob.get(), 5);
    step (panel.transientKnob.get(), 1.0);
    for (auto& k : panel.deqAmountKnobs)
        step (k.get(), 1.0);
    // The tone knobs snap in steps of 0.1 in their displayed units, finer than the 1.0 steps of
    // the other stepped knobs.
    for (auto& k : panel.toneKnobs)
        step (k.get(), 0.1);

    return panel;
}

// x is the panel's left edge. Panel 1 is mirrored in the upper block, so the meter and the button
// columns swap sides, while the knob grid is the same for both panels.
void layoutChannelPanel (ZolvanEditor& editor, ChannelPanel& panel, int x, int panelIndex)
{
    const auto mirrored = panelIndex == 1;
    // The index is clamped to 0 or 1 before it indexes the editor's per-panel rectangles;
    // mirroring still happens only for exactly 1.
    const auto i = (size_t) juce::jlimit (0, 1, panelIndex);

    if (panel.vuMeter != nullptr)
        panel.vuMeter->setBounds (x + (mirrored ? 12 : 194), 102, 226, 168);
    editor.optionsLegendBounds[i] = {x + (mirrored ? 346 : 12), 96, 74, 12};
    editor.unitLegendBounds[i] = {x + (mirrored ? 255 : 103), 96, 74, 12};

    // The option columns are 40 px apart and the buttons are 34 px wide, leaving a 6 px gap. Rows
    // step by 38 px from 112, so for panel 0 the detector mode button sits at (x+12, 112).
    const auto optionColumn1 = x + (mirrored ? 386 : 12);
    const auto optionColumn2 = x + (mirrored ? 346 : 52);
    const auto unitColumn1 = x + (mirrored ? 295 : 103);
    const auto unitColumn2 = x + (mirrored ? 255 : 143);
    const auto placeButton = [] (juce::Component* c, int left, int top)
    {
        if (c != nullptr)
            c->setBounds (left, top, 34, 34);
    };
    // The order switch takes a 34×34 slot in the button grid, like the buttons.
    placeButton (panel.detModeButton.get(), optionColumn1, 112);
    placeButton (panel.detTapButton.get(), optionColumn1, 150);
    placeButton (panel.lowThdButton.get(), optionColumn1, 188);
    placeButton (panel.voiceButton.get(), optionColumn1, 226);
    placeButton (panel.extScCompButton.get(), optionColumn2, 112);
    placeButton (panel.extScDeqButton.get(), optionColumn2, 150);
    placeButton (panel.deqOrderSwitch.get(), optionColumn2, 188);
    placeButton (panel.shelfButton.get(), optionColumn2, 226);
    placeButton (panel.unitButtons[0].get(), unitColumn1, 112);
    placeButton (panel.unitButtons[1].get(), unitColumn1, 150);
    placeButton (panel.unitButtons[2].get(), unitColumn1, 188);
    placeButton (panel.unitButtons[3].get(), unitColumn2, 112);
    placeButton (panel.unitButtons[4].get(), unitColumn2, 150);
    placeButton (panel.railButton.get(), unitColumn2, 188);

    // Null knobs leave holes in the grid, and the other knobs keep their columns.
    juce::Component* const grid[3][6]{
        {panel.inputKnob.get(), panel.thresholdKnob.get(), panel.ratioKnob.get(), panel.attackKnob.get(), panel.releaseKnob.get(), panel.makeupKnob.get()},
        {panel.scHpfKnob.get(), panel.grLimitKnob.get(), panel.mixKnob.get(), panel.driveKnob.get(), panel.colourKnob.get(), panel.transientKnob.get()},
        {panel.deqAmountKnobs[0].get(), panel.deqAmountKnobs[1].get(), panel.deqAmountKnobs[2].get(), panel.toneKnobs[0].get(), panel.toneKnobs[1].get(),
         panel.toneKnobs[2].get()},
    };
    const int rowTops[]{279, 364, 449};
    juce::Rectangle<int> frame;
    bool frameStarted = false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
            if (auto* knob = grid[row][column])
            {
                // Each cell is 70×100. For example, row 1, column 2 (mix) lands at (x+146, 364),
                // and six columns span x+6 to x+426.
                knob->setBounds (x + 6 + 70 * column, rowTops[row], 70, 100);
                const auto b = knob->getBounds();
                // Only knobs with non-empty bounds join the union; frame stays an empty rectangle
                // when no knob exists.
                if (b.getWidth() > 0 && b.getHeight() > 0)
                {
                    frame = frameStarted ? frame.getUnion (b) : b;
                    frameStarted = true;
                }
            }
    editor.panelFrameBounds[i] = frame;

    // Each lamp sits at the lower left of its knob.
    const auto placeLamp = [] (juce::Component* lamp, const juce::Component* knob)
    {
        // The lamp reads its knob's bounds, so it must be placed after the grid loop. For example,
        // the gain-reduction limit knob at (x+76, 364) with height 100 puts its 9×9 lamp at (x+77,
        // 446).
        if (lamp != nullptr && knob != nullptr)
            lamp->setBounds (knob->getX() + 1, knob->getBottom() - 18, 9, 9);
    };
    placeLamp (panel.grLimitLamp.get(), panel.grLimitKnob.get());
    for (size_t band = 0; band < 3; ++band)
        placeLamp (panel.deqLamps[band].get(), panel.deqAmountKnobs[band].get());
}

void setPanelVisible (ChannelPanel& panel, bool visible)
{
    // getWidgets lists only non-null widgets, so a partly built panel is safe to walk.
    for (auto* widget : panel.getWidgets())
        widget->setVisible (visible);
}

ZolvanEditor* getEditorFromCallback (const juce::Component::SafePointer<juce::Component>& pointer)
{
    // Returns null when the component has been deleted or is not a ZolvanEditor.
    return dynamic_cast<ZolvanEditor*> (pointer.getComponent());
}
} // namespace zolvan
