#pragma once

#include "FilterCoefficients.h"

#include <array>

namespace zolvan
{
/** Filter memory of the tone section for one channel. Both voicings keep running so that a
    Clean/Focus morph never starts from a cold filter. */
struct ToneChannelState
{
    SvfState focusLowShelf, focusHighShelf, focusBell, cleanBell;
    double cleanLowShelf = 0.0;  // one-pole integrator of the Clean low shelf
    double cleanHighShelf = 0.0; // one-pole integrator of the Clean high shelf

    void reset() noexcept { *this = {}; }
};

/** The fixed three-band equaliser of one channel set: current (gliding) settings, the designs
    of both voicings, the morph and fade-in counters and the filter memory of two channels. */
struct ToneSectionState
{
    double sampleRate = 48000.0;
    double lfGainDb = 0.0, mfGainDb = 0.0, hfGainDb = 0.0;
    double lfFreqHz = 80.0, mfFreqHz = 1000.0, hfFreqHz = 6000.0;
    /** Where the gains and frequencies glide to; the glide moves in steps of `glideChunkLength` samples. */
    double lfTargetDb = 0.0, mfTargetDb = 0.0, hfTargetDb = 0.0;
    double lfTargetHz = 80.0, mfTargetHz = 1000.0, hfTargetHz = 6000.0;
    int glideChunkLength = 8;
    int glideCountdown = 0;
    bool gliding = false;
    double lfLinearGain = 1.0, hfLinearGain = 1.0;
    double lfOnePoleCoeff = 0.0, hfOnePoleCoeff = 0.0;
    bool focus = true;
    bool initialised = false;
    SvfCoefficients focusLowShelf, focusHighShelf, focusBell, cleanBell;
    int morphLength = 720;
    int morphRemaining = 0;
    bool bypassed = false;
    int fadeInRemaining = 0;
    bool autoBypassEnabled = true;
    std::array<ToneChannelState, 2> channels{};
};

/** Preparation: sample rate, the 15 ms morph length, the glide chunk, cleared filters and counters.
    The next update jumps straight to its targets. */
void prepareToneSection (ToneSectionState& state, double sampleRate) noexcept;

/** Once per block: takes the targets, starts or reverses a morph on a shape change and switches the
    section off while all three gains are and stay at 0 dB (fading it back in when it is needed again).
    The gains (120 dB/s) and frequencies (40 octaves/s) then glide as the samples pass, one step per
    chunk of `glideChunkLength` samples counted from the change, so the glide does not depend on where
    the host's blocks end. */
void updateToneSection (ToneSectionState& state, double lfDb, double mfDb, double hfDb, double lfHz, double mfHz, double hfHz, bool focus) noexcept;

/** Weight of the selected voicing: rises from 0 to 1 over a morph, 1 otherwise. */
double toneShapeMorphWeight (const ToneSectionState& state) noexcept;

/** Both voicings for one channel, blended by `morphWeight`; no counters move. */
double processToneChannel (const ToneSectionState& state, double x, ToneChannelState& channel, double morphWeight) noexcept;

/** One sample of channel 0 (a dual-mono or mid-side set), with bypass, morph and fade-in. */
double processToneSection (ToneSectionState& state, double x) noexcept;

/** One sample of both channels of a linked set in place: one morph weight, the fade-in on both,
    the counters advanced once. */
void processToneSectionLinked (ToneSectionState& state, double& x0, double& x1) noexcept;

/** processToneSection over n samples in place, the filter memory held in registers throughout. */
void processToneSectionBlock (ToneSectionState& state, double* x, int n) noexcept;

/** processToneSectionLinked over n samples in place, the filter memory held in registers throughout. */
void processToneSectionLinkedBlock (ToneSectionState& state, double* x0, double* x1, int n) noexcept;
} // namespace zolvan
