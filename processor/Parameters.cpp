/*
 * Declares the plugin's parameters for a JUCE AudioProcessorValueTreeState. The choice lists are
 * built once, at static initialisation, and every choice parameter shares them.
 * createParameterLayout calls addChannelParameters twice, first with an empty suffix (set A) and
 * then with "B", and appends the global parameters after both sets. Inside each set, IDs come from
 * makeSuffixedParameterId, which picks the JUCE version hint. Floats and choices go through two
 * small helpers, and the sidechain-EQ and dynamic-EQ bands take their ranges from fixed values.
 * The order of the add calls is the order the host sees.
 */
#include "Parameters.h"

#include "ValueTexts.h"

namespace zolvan
{
namespace
{
    ChoiceLists buildChoiceLists()
    {
        // Each list keeps the order of the matching enum in Parameters.h, so a cast enumerator or
        // a read index picks the intended entry; for example, ratio index 2 is "2" and
        // ratioValues[2] is 2.0.
        ChoiceLists c;
        c.ratioChoices = {"1.3", "1.5", "2", "3", "4", "6", "8", "10", "-0.5", "-1.5", "-2.5"};
        c.stereoModeChoices = {"Stereo", "Summed S/C", "Dual Mono", "Mid-Side"};
        c.unitChoices = {"A", "B", "C", "D", "E"};
        c.scSourceChoices = {"Internal", "External"};
        c.releaseModeChoices = {"Manual", "Auto", "Auto 2"};
        c.detTapChoices = {"Feedforward", "Feedback"};
        c.lowThdChoices = {"Off", "Blanket", "Selective"};
        c.detModeChoices = {"Peak", "RMS"};
        c.dispModeChoices = {"Comp Curve", "GR History", "SC EQ", "D-EQ"};
        c.mixLawChoices = {"Crossfade", "Parallel"};
        c.colourChoices = {"Off", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        c.railModeChoices = {"16V", "24V", "60V"};
        c.voiceModeChoices = {"Off", "Air", "Tape"};
        c.deqSpeedChoices = {"Nominal", "Fast", "Auto"};
        c.deqOrderChoices = {"Pre", "Post"};
        c.toneShapeChoices = {"Clean", "Focus"};
        c.scDestChoices = {"Comp", "D-EQ", "Both"};
        c.lookModeChoices = {"Off", "Behind 5 ms", "Behind 10 ms", "Ahead 5 ms", "Ahead 10 ms", "Ahead 20 ms"};
        return c;
    }

    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Range = juce::NormalisableRange<float>;

    // Attributes default to empty, so the host shows JUCE's own value text unless a caller
    // supplies a formatter.
    void addFloat (Layout& layout,
                   const juce::ParameterID& id,
                   const juce::String& name,
                   Range range,
                   float defaultValue,
                   juce::AudioParameterFloatAttributes attributes = {})
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (id, name, range, defaultValue, attributes));
    }

    // No attributes are passed, so these choices keep JUCE's default and stay automatable; the few
    // that must not be automatable are added directly in createParameterLayout.
    void addChoice (Layout& layout, const juce::ParameterID& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, choices, defaultIndex));
    }

    struct ScEqBand
    {
        FrequencyRange frequency;
        double defaultQ;
    };

    // Each band stores its frequency start, end and default, plus its default Q; the loop in
    // addChannelParameters reads entry band - 1 for the parameters numbered band.
    constexpr std::array<ScEqBand, 4> scEqBands{{
        {{30.0f, 300.0f, 80.0f}, 0.707},
        {{100.0f, 2000.0f, 300.0f}, 0.9},
        {{500.0f, 8000.0f, 1500.0f}, 0.9},
        {{2000.0f, 18000.0f, 6000.0f}, 0.707},
    }};
} // namespace

const ChoiceLists choiceLists = buildChoiceLists();

// These four globals are view, routing or bypass settings rather than sound settings.
const juce::StringArray presetExcludedParameterIds{ids::stereoMode, ids::dispMode, ids::lookMode, ids::bypass};

// The hint is the version number passed as the second argument of juce::ParameterID. Under
// oneForSetAOtherwiseTwo, base "detTap" with suffix "" gives "detTap" with hint 1, and with suffix
// "B" gives "detTapB" with hint 2.
juce::ParameterID makeSuffixedParameterId (const juce::String& base, const juce::String& suffix, HintRule rule)
{
    int hint = 1;
    if (rule == HintRule::always2)
        hint = 2;
    else if (rule == HintRule::oneForSetAOtherwiseTwo)
        hint = suffix.isEmpty() ? 1 : 2;
    return {base + suffix, hint};
}

void addDynamicEqBandParameters (Layout& layout,
                                 const juce::String& suffix,
                                 const juce::String& amountId,
                                 const juce::String& frequencyId,
                                 const juce::String& rangeId,
                                 const juce::String& speedId,
                                 const juce::String& scSourceId,
                                 const juce::String& namePrefix,
                                 FrequencyRange range)
{
    // Every dynamic-EQ ID gets hint 1 in both sets, whatever the suffix.
    const auto id = [&] (const juce::String& base)
    { return makeSuffixedParameterId (base, suffix, HintRule::always1); };
    addFloat (layout, id (amountId), namePrefix + " Amt" + suffix, {-100.0f, 100.0f, 0.1f}, 0.0f);
    // Interval 1 Hz with skew 0.4; a skew below 1 gives the lower frequencies more of the
    // control's travel.
    addFloat (layout, id (frequencyId), namePrefix + " Freq" + suffix, {range.start, range.end, 1.0f, 0.4f}, range.defaultValue);
    addFloat (layout, id (rangeId), namePrefix + " Range" + suffix, {0.0f, 24.0f, 0.1f}, 12.0f);
    addChoice (layout, id (speedId), namePrefix + " Speed" + suffix, choiceLists.deqSpeedChoices, 0);
    addChoice (layout, id (scSourceId), namePrefix + " SC" + suffix, choiceLists.scSourceChoices, 0);
}

void addChannelParameters (Layout& layout, const juce::String& suffix)
{
    // Three ID makers, one per hint rule, so each parameter chooses its version hint by which
    // lambda builds its ID.
    const auto id1 = [&] (const juce::String& base)
    { return makeSuffixedParameterId (base, suffix, HintRule::always1); };
    const auto id2 = [&] (const juce::String& base)
    { return makeSuffixedParameterId (base, suffix, HintRule::always2); };
    const auto idAB = [&] (const juce::String& base)
    { return makeSuffixedParameterId (base, suffix, HintRule::oneForSetAOtherwiseTwo); };
    // The suffix goes at the end of the display name too, so set B shows, for example, "InputB".
    const auto name = [&] (const juce::String& base)
    { return base + suffix; };

    // Wraps a float-to-text function in the (value, maximum length) form that JUCE expects; the
    // length argument is ignored.
    const auto toText = [] (juce::String (*fn) (float))
    { return [fn] (float v, int)
      { return fn (v); }; };
    using Attributes = juce::AudioParameterFloatAttributes;

    addFloat (layout, id1 ("input"), name ("Input"), {-24.0f, 24.0f, 0.1f}, 0.0f);
    // Attack and release are stored as 0 … 1 positions; the listed functions convert them to and
    // from display text.
    addFloat (layout, id1 ("attack"), name ("Attack"), {0.0f, 1.0f}, 0.5f,
              Attributes().withStringFromValueFunction (toText (attackToText)).withValueFromStringFunction (attackTextToValue));
    addFloat (layout, id1 ("release"), name ("Release"), {0.0f, 1.0f}, 0.5f,
              Attributes().withStringFromValueFunction (toText (releaseToText)).withValueFromStringFunction (releaseTextToValue));
    addChoice (layout, id1 ("ratio"), name ("Ratio"), choiceLists.ratioChoices, static_cast<int> (RatioChoice::r2));
    addFloat (layout, id1 ("mix"), name ("Mix"), {0.0f, 100.0f, 0.1f}, 100.0f);

    Range scHpfRange{20.0f, 300.0f, 1.0f};
    // Places 80 Hz at the midpoint of the 20 … 300 Hz travel.
    scHpfRange.setSkewForCentre (80.0f);
    addFloat (layout, id1 ("scHpf"), name ("SC HPF"), scHpfRange, 20.0f);

    addFloat (layout, id1 ("threshold"), name ("Threshold"), {-40.0f, 0.0f, 0.1f}, -10.0f);
    addFloat (layout, id1 ("makeup"), name ("Makeup"), {-10.0f, 20.0f, 1.0f}, 0.0f);
    addChoice (layout, id1 ("releaseMode"), name ("Release Mode"), choiceLists.releaseModeChoices, 0);
    addFloat (layout, id1 ("grLimit"), name ("GR Limit"), {0.0f, 100.0f, 0.1f}, 0.0f,
              Attributes().withStringFromValueFunction (toText (grLimitToText)));

    // Band 1 in set B gets the ID "scEqFreq1B" and the name "SC EQ 1 FreqB", because the suffix
    // goes after the whole base.
    for (int band = 0; band < 4; ++band)
    {
        const auto n = juce::String (band + 1);
        const auto& b = scEqBands[(size_t) band];
        addFloat (layout, id1 ("scEqFreq" + n), name ("SC EQ " + n + " Freq"), {b.frequency.start, b.frequency.end, 1.0f, 0.4f}, b.frequency.defaultValue);
        addFloat (layout, id1 ("scEqGain" + n), name ("SC EQ " + n + " Gain"), {-12.0f, 12.0f, 0.1f}, 0.0f);
        // Interval 0 makes Q continuous; skew 0.25 gives low Q values most of the travel across
        // 0.1 … 24.
        addFloat (layout, id1 ("scEqQ" + n), name ("SC EQ " + n + " Q"), {0.1f, 24.0f, 0.0f, 0.25f}, static_cast<float> (b.defaultQ),
                  Attributes().withStringFromValueFunction (toText (oneDecimalText)));
    }

    // The LF band uses the same 30 … 300 Hz range as sidechain EQ band 1, while the MF band spans
    // 100 … 8000 Hz.
    addDynamicEqBandParameters (layout, suffix, "deqLfAmt", "deqLfFreq", "deqLfRange", "deqLfSpeed", "deqLfScSrc", "D-EQ LF", {30.0f, 300.0f, 80.0f});
    addDynamicEqBandParameters (layout, suffix, "deqMfAmt", "deqMfFreq", "deqMfRange", "deqMfSpeed", "deqMfScSrc", "D-EQ MF", {100.0f, 8000.0f, 1000.0f});
    addDynamicEqBandParameters (layout, suffix, "deqHfAmt", "deqHfFreq", "deqHfRange", "deqHfSpeed", "deqHfScSrc", "D-EQ HF", {2000.0f, 18000.0f, 6000.0f});

    addFloat (layout, id1 ("transient"), name ("Transient"), {-100.0f, 100.0f, 0.1f}, 0.0f);
    const auto toneAttributes = Attributes().withStringFromValueFunction (toText (signedGainToText));
    // The three tone gains and the shelf shape use id2, so they have hint 2 in both sets.
    addFloat (layout, id2 ("toneLfDb"), name ("LF Tone"), {-6.0f, 6.0f, 0.1f}, 0.0f, toneAttributes);
    addFloat (layout, id2 ("toneMfDb"), name ("MF Tone"), {-6.0f, 6.0f, 0.1f}, 0.0f, toneAttributes);
    addFloat (layout, id2 ("toneHfDb"), name ("HF Tone"), {-6.0f, 6.0f, 0.1f}, 0.0f, toneAttributes);
    // These routing and detector choices use idAB: hint 1 in set A and hint 2 in set B.
    addChoice (layout, idAB ("detTap"), name ("Detector Tap"), choiceLists.detTapChoices, 0);
    addChoice (layout, idAB ("lowThd"), name ("Low THD"), choiceLists.lowThdChoices, static_cast<int> (LowThd::selective));
    addChoice (layout, idAB ("detMode"), name ("Det Mode"), choiceLists.detModeChoices, 0);
    addChoice (layout, idAB ("scSource"), name ("SC Input"), choiceLists.scSourceChoices, 0);
    addChoice (layout, idAB ("scDest"), name ("SC Dest"), choiceLists.scDestChoices, 0);
    addChoice (layout, id2 ("toneShape"), name ("Shelf"), choiceLists.toneShapeChoices, static_cast<int> (ToneShape::focus));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    // Set A has an empty suffix, so its IDs are the bare bases; set B's IDs end in "B". Changing
    // the order of these calls changes the host's parameter order.
    addChannelParameters (layout, {});
    addChannelParameters (layout, "B");

    const auto id1 = [] (const char* id)
    { return juce::ParameterID{id, 1}; };
    // Voice is the only global with hint 2; the other globals use hint 1 through id1.
    addChoice (layout, {ids::voiceMode, 2}, "Voice", choiceLists.voiceModeChoices, 0);
    addFloat (layout, id1 (ids::inputTrim), "Input Trim", {-18.0f, 18.0f, 0.1f}, 0.0f);
    addFloat (layout, id1 (ids::outputTrim), "Output Trim", {-18.0f, 18.0f, 0.1f}, 0.0f);
    addFloat (layout, id1 (ids::saturation), "Saturation", {0.0f, 1.0f, 0.001f}, 0.0f);
    addChoice (layout, id1 (ids::stereoMode), "Stereo Mode", choiceLists.stereoModeChoices, 0);
    // Default index 4 selects "E", the last entry of the unit list.
    addChoice (layout, id1 (ids::revision), "Unit", choiceLists.unitChoices, 4);

    // Display and Look are added directly, not through addChoice, so that they can carry
    // attributes that exclude them from automation.
    const auto notAutomatable = juce::AudioParameterChoiceAttributes().withAutomatable (false);
    layout.add (std::make_unique<juce::AudioParameterChoice> (id1 (ids::dispMode), "Display", choiceLists.dispModeChoices, 0, notAutomatable));
    layout.add (std::make_unique<juce::AudioParameterChoice> (id1 (ids::lookMode), "Look", choiceLists.lookModeChoices, 0, notAutomatable));

    layout.add (std::make_unique<juce::AudioParameterBool> (id1 (ids::bypass), "Bypass", false));
    addChoice (layout, id1 (ids::mixLaw), "Mix Law", choiceLists.mixLawChoices, 0);
    layout.add (std::make_unique<juce::AudioParameterBool> (id1 (ids::parallelAutoGain), "Parallel Auto Gain", false));
    addChoice (layout, id1 (ids::colour), "Colour", choiceLists.colourChoices, 0);
    addChoice (layout, id1 (ids::railMode), "Rail", choiceLists.railModeChoices, static_cast<int> (RailMode::rail24V));
    addChoice (layout, id1 (ids::deqOrder), "D-EQ Order", choiceLists.deqOrderChoices, 0);
    return layout;
}
} // namespace zolvan
