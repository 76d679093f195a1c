#include "PanelTexts.h"

#include "../processor/Parameters.h"
#include "../processor/ValueTexts.h"

namespace zolvan
{
namespace
{
    /** A pink that marks the rail and voice settings with the strongest character. */
    const juce::Colour characterAccent (0xffe08aa0);

    juce::String signOf (float x) { return x > 0.0f ? "+" : ""; }

    int clampedChoice (float x, const juce::StringArray& choices) { return juce::jlimit (0, choices.size() - 1, juce::roundToInt (x)); }

    float normalisedValue (const juce::RangedAudioParameter* p) { return p != nullptr ? p->getValue() : 0.0f; }

    /** The choice of a two-state parameter, flipped. */
    void toggleFlag (juce::RangedAudioParameter* p)
    {
        if (p != nullptr)
            writeChoiceAsGesture (p, p->getValue() > 0.5f ? 0 : 1);
    }

    void cycleChoice (juce::RangedAudioParameter* p, int count)
    {
        if (p != nullptr)
            writeChoiceAsGesture (p, (getChoiceIndex (p) + 1) % count);
    }

    bool isExternalSource (const juce::RangedAudioParameter* scSource) { return normalisedValue (scSource) > 0.5f; }
} // namespace

juce::String signedDbText (float x) { return signOf (x) + juce::String ((double) x, 1) + " dB"; }

juce::String thresholdText (float x) { return signOf (x) + juce::String ((double) x, 1); }

juce::String ratioText (float x)
{
    const auto i = clampedChoice (x, choiceLists.ratioChoices);
    return choiceLists.ratioChoices[i] + (ratioValues[(size_t) i] > 0.0 ? ":1" : "");
}

juce::String drivePercentText (float x) { return juce::String (juce::roundToInt (x * 100.0f)) + " %"; }

juce::String colourText (float x) { return choiceLists.colourChoices[clampedChoice (x, choiceLists.colourChoices)]; }

juce::String mixPercentText (float x) { return juce::String (juce::roundToInt (x)) + " %"; }

juce::String signedPercentText (float x) { return signOf (x) + juce::String (juce::roundToInt (x)) + " %"; }

juce::String scHpfText (float x) { return x <= 20.5f ? juce::String ("OFF") : juce::String (juce::roundToInt (x)) + " Hz"; }

double saturationToPercent (float value) { return (double) value * 100.0; }

float percentToSaturation (double percent) { return (float) (percent / 100.0); }

juce::String attackTickLabel (double position)
{
    const auto ms = attackKnobToMs (position);
    if (ms < 1.0)
        return juce::String (juce::roundToInt (ms * 1000.0)) + "us";
    return juce::String (ms, 1) + "ms";
}

juce::String releaseTickLabel (double position) { return juce::String (juce::roundToInt (releaseKnobToMs (position))); }

int getChoiceIndex (const juce::RangedAudioParameter* p)
{
    if (p == nullptr)
        return 0;
    const auto& range = p->getNormalisableRange();
    const auto v = juce::jlimit (0.0f, 1.0f, p->getValue());
    const auto index = juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (v)));
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (p);
    const auto last = choice != nullptr ? choice->choices.size() - 1 : juce::roundToInt (range.end);
    return juce::jlimit (0, juce::jmax (0, last), index);
}

void writeChoiceAsGesture (juce::RangedAudioParameter* p, int index)
{
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    p->beginChangeGesture();
    p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
    p->endChangeGesture();
}

juce::String shelfCaption (const juce::AudioParameterChoice* toneShape) { return isShelfOn (toneShape) ? "FOCUS" : "CLEAN"; }

juce::String lowThdCaption (const juce::RangedAudioParameter* lowThd)
{
    const auto index = getChoiceIndex (lowThd);
    if (index == static_cast<int> (LowThd::selective))
        return "SELECT";
    return choiceLists.lowThdChoices[index].toUpperCase();
}

juce::String detModeCaption (const juce::RangedAudioParameter* detMode) { return isRmsDetection (detMode) ? "RMS" : "PEAK"; }

juce::String railCaption (const juce::RangedAudioParameter* railMode) { return "+/-" + choiceLists.railModeChoices[getChoiceIndex (railMode)]; }

juce::String voiceCaption (const juce::RangedAudioParameter* voiceMode)
{
    const auto index = getChoiceIndex (voiceMode);
    return index == 0 ? juce::String ("VOICE") : choiceLists.voiceModeChoices[index].toUpperCase();
}

juce::Colour railAccent (const juce::RangedAudioParameter* railMode)
{
    return railMode != nullptr && getChoiceIndex (railMode) == static_cast<int> (RailMode::rail24V) ? characterAccent : juce::Colour();
}

juce::Colour voiceAccent (const juce::RangedAudioParameter* voiceMode)
{
    return voiceMode != nullptr && getChoiceIndex (voiceMode) == static_cast<int> (VoiceMode::tape) ? characterAccent : juce::Colour();
}

bool isShelfOn (const juce::AudioParameterChoice* toneShape) { return toneShape != nullptr && juce::jlimit (0, 1, toneShape->getIndex()) == 1; }

void toggleShelf (juce::AudioParameterChoice* toneShape)
{
    if (toneShape != nullptr)
        writeChoiceAsGesture (toneShape, (juce::jlimit (0, 1, toneShape->getIndex()) + 1) % 2);
}

bool isLowThdOn (const juce::RangedAudioParameter* lowThd) { return normalisedValue (lowThd) > 0.02f; }

void cycleLowThd (juce::RangedAudioParameter* lowThd) { cycleChoice (lowThd, choiceLists.lowThdChoices.size()); }

bool isFeedbackTap (const juce::RangedAudioParameter* detTap) { return normalisedValue (detTap) > 0.5f; }

void toggleDetTap (juce::RangedAudioParameter* detTap) { toggleFlag (detTap); }

bool isRmsDetection (const juce::RangedAudioParameter* detMode) { return normalisedValue (detMode) > 0.5f; }

void toggleDetMode (juce::RangedAudioParameter* detMode) { toggleFlag (detMode); }

bool isUnitSelected (const juce::AudioParameterChoice* revision, int unit) { return revision != nullptr && revision->getIndex() == unit; }

void selectUnit (juce::AudioParameterChoice* revision, int unit) { writeChoiceAsGesture (revision, unit); }

bool isRailOn (const juce::RangedAudioParameter* railMode) { return railMode != nullptr && getChoiceIndex (railMode) != 0; }

void cycleRail (juce::RangedAudioParameter* railMode) { cycleChoice (railMode, choiceLists.railModeChoices.size()); }

bool isVoiceOn (const juce::RangedAudioParameter* voiceMode) { return voiceMode != nullptr && getChoiceIndex (voiceMode) != 0; }

void cycleVoice (juce::RangedAudioParameter* voiceMode) { cycleChoice (voiceMode, choiceLists.voiceModeChoices.size()); }

bool isExtScCompOn (const juce::RangedAudioParameter* scSource, const juce::RangedAudioParameter* scDest)
{
    if (scDest == nullptr || ! isExternalSource (scSource))
        return false;
    const auto dest = getChoiceIndex (scDest);
    return dest == static_cast<int> (ScDest::comp) || dest == static_cast<int> (ScDest::both);
}

bool isExtScDeqOn (const juce::RangedAudioParameter* scSource, const juce::RangedAudioParameter* scDest)
{
    if (scDest == nullptr || ! isExternalSource (scSource))
        return false;
    const auto dest = getChoiceIndex (scDest);
    return dest == static_cast<int> (ScDest::dynamicEq) || dest == static_cast<int> (ScDest::both);
}

void setExternalSidechainRouting (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest, bool comp, bool deq)
{
    if (scSource == nullptr || scDest == nullptr)
        return;
    if (! comp && ! deq)
    {
        writeChoiceAsGesture (scSource, static_cast<int> (ScSource::internal));
        return;
    }
    const auto dest = comp && deq ? ScDest::both : (comp ? ScDest::comp : ScDest::dynamicEq);
    writeChoiceAsGesture (scDest, static_cast<int> (dest));
    writeChoiceAsGesture (scSource, static_cast<int> (ScSource::external));
}

void toggleExtScComp (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest)
{
    setExternalSidechainRouting (scSource, scDest, ! isExtScCompOn (scSource, scDest), isExtScDeqOn (scSource, scDest));
}

void toggleExtScDeq (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest)
{
    setExternalSidechainRouting (scSource, scDest, isExtScCompOn (scSource, scDest), ! isExtScDeqOn (scSource, scDest));
}
} // namespace zolvan
