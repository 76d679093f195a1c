#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

namespace zolvan
{
// What the channel panels hand their widgets: read-out texts, display converters,
// tick labels, and the caption, accent, on-state and click logic of the push
// buttons. Each button's behaviour is a plain function over the parameter
// pointers it was built with, so the panel builder wraps it in a closure and the
// tests call it directly. Every function accepts null parameters and then
// returns the neutral answer (or writes nothing).

//==============================================================================
// Knob read-outs, each of a parameter's plain value.

/** "+3.0 dB", "0.0 dB", "-2.5 dB": the sign comes from the value before rounding. */
juce::String signedDbText (float x);
/** The threshold without unit: "-10.0", "0.0". */
juce::String thresholdText (float x);
/** The ratio choice at the value: "4:1", "1.3:1", "-1.5". */
juce::String ratioText (float x);
/** The drive as a whole percentage: 0.5 gives "50 %". */
juce::String drivePercentText (float x);
/** The colour choice at the value: "Off", "1" … "9". */
juce::String colourText (float x);
/** "100 %". */
juce::String mixPercentText (float x);
/** "+25 %", "+0 %" for 0.3, "-100 %". */
juce::String signedPercentText (float x);
/** "OFF" up to 20.5 Hz, else whole hertz: "80 Hz". */
juce::String scHpfText (float x);

//==============================================================================
// Detent display converters of the drive knob: steps of 1 % on a 0..1 parameter.
double saturationToPercent (float value);
float percentToSaturation (double percent);

/** "250us" below 1 ms, else "12.3ms", for an attack-knob position. */
juce::String attackTickLabel (double position);
/** The release time in whole milliseconds, without unit, for a release-knob position. */
juce::String releaseTickLabel (double position);

//==============================================================================
/** The choice index a parameter stands at: its snapped plain value rounded, clamped to its choices. */
int getChoiceIndex (const juce::RangedAudioParameter* p);

/** Writes a choice index as one complete gesture (begin, set with host notification, end). */
void writeChoiceAsGesture (juce::RangedAudioParameter* p, int index);

//==============================================================================
// Push-button captions and accents.
juce::String shelfCaption (const juce::AudioParameterChoice* toneShape);
juce::String lowThdCaption (const juce::RangedAudioParameter* lowThd);
juce::String detModeCaption (const juce::RangedAudioParameter* detMode);
juce::String railCaption (const juce::RangedAudioParameter* railMode);
juce::String voiceCaption (const juce::RangedAudioParameter* voiceMode);
/** A pink accent at "24V"; otherwise transparent, which leaves the button's default accent. */
juce::Colour railAccent (const juce::RangedAudioParameter* railMode);
/** A pink accent at "Tape"; otherwise transparent. */
juce::Colour voiceAccent (const juce::RangedAudioParameter* voiceMode);

//==============================================================================
// On-state getters and click handlers. Every click is one complete host gesture.
bool isShelfOn (const juce::AudioParameterChoice* toneShape);
void toggleShelf (juce::AudioParameterChoice* toneShape);

bool isLowThdOn (const juce::RangedAudioParameter* lowThd);
/** Off, Blanket, Selective, Off … */
void cycleLowThd (juce::RangedAudioParameter* lowThd);

bool isFeedbackTap (const juce::RangedAudioParameter* detTap);
void toggleDetTap (juce::RangedAudioParameter* detTap);

bool isRmsDetection (const juce::RangedAudioParameter* detMode);
void toggleDetMode (juce::RangedAudioParameter* detMode);

bool isUnitSelected (const juce::AudioParameterChoice* revision, int unit);
/** Selects the unit, also when it is already selected (the host still sees the gesture). */
void selectUnit (juce::AudioParameterChoice* revision, int unit);

bool isRailOn (const juce::RangedAudioParameter* railMode);
/** 16V, 24V, 60V, 16V … */
void cycleRail (juce::RangedAudioParameter* railMode);

bool isVoiceOn (const juce::RangedAudioParameter* voiceMode);
/** Off, Air, Tape, Off … */
void cycleVoice (juce::RangedAudioParameter* voiceMode);

bool isExtScCompOn (const juce::RangedAudioParameter* scSource, const juce::RangedAudioParameter* scDest);
bool isExtScDeqOn (const juce::RangedAudioParameter* scSource, const juce::RangedAudioParameter* scDest);

/** Routes the external side chain to the compressor, the dynamic EQ, both or neither.
    Turning both off only switches the source back to internal and leaves the
    destination as it was; otherwise the destination is written before the source,
    so the audio never sees an external source with a stale destination. */
void setExternalSidechainRouting (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest, bool comp, bool deq);
void toggleExtScComp (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest);
void toggleExtScDeq (juce::RangedAudioParameter* scSource, juce::RangedAudioParameter* scDest);
} // namespace zolvan
