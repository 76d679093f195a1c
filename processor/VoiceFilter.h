#pragma once

#include "FilterCoefficients.h"

#include <array>

namespace zolvan
{
/** The fixed curves of the two voices, as analog targets:
    [0] "Air" output gain (dB), [1] "Air" high-pass corner (Hz), [2] "Air" low-shelf corner (Hz),
    [3] "Air" low-shelf gain (dB), [4] "Air" high-shelf corner (Hz), [5] "Air" high-shelf gain (dB),
    [6] "Tape" output gain (dB), [7] "Tape" high-pass corner (Hz).

    "Air" trims the sub-bass, leans the lows by 1 dB and lifts the top octaves by up to 3.5 dB with a
    broad first-order shelf; "Tape" cuts below 25 Hz and softens the top with the shelf below. The
    output gains hold both voices within half a decibel of "Off" on pink noise, both K-weighted
    (as loudness meters read it) and in plain RMS over 20 Hz to 20 kHz. */
inline constexpr std::array<double, 8> voiceFilterConstants{-0.8, 18.0, 120.0, -1.0, 10000.0, 3.5, 0.7, 25.0};

/** Rows {sample rate (Hz), corner (Hz), Q, gain (dB)} of the "Tape" state-variable high shelf.
    Every row is a least-squares fit (in dB, 20 Hz to min(20 kHz, 0.45 rate)) of the bilinear shelf to
    one analog target, a second-order high shelf of -3 dB at 8 kHz with Q 0.9 whose slight rise
    before the roll-off is the voice's character. Near Nyquist the bilinear map squeezes the shelf,
    so the lower rates pull the corner and Q to stay on the analog curve; at 192 kHz the row is the
    target itself. Rates between rows interpolate in 1/rate, which keeps 44.1 kHz within 0.11 dB and
    88.2 kHz within 0.03 dB of the target; the sparse low rates, whose band ends below the corner,
    stay within 0.35 dB. */
inline constexpr std::array<std::array<double, 4>, 10> tapeShelfTable{{
    {8000.0, 3827.9, 0.9376, -3.005},
    {11025.0, 5400.0, 0.9085, -3.001},
    {16000.0, 7248.9, 0.5996, -2.978},
    {22050.0, 7708.0, 0.6945, -2.562},
    {32000.0, 7991.8, 0.7884, -2.907},
    {40000.0, 8064.9, 0.8192, -2.998},
    {48000.0, 8065.2, 0.8415, -3.014},
    {64000.0, 8033.8, 0.8684, -3.004},
    {96000.0, 8013.3, 0.8865, -3.000},
    {192000.0, 8003.0, 0.8967, -3.000},
}};

/** Filter memory of one output channel; both voices keep running while the filter is on. */
struct VoiceChannelState
{
    double airHighPass = 0.0, airLowShelf = 0.0, airHighShelf = 0.0; // one-pole integrators
    double tapeHighPass = 0.0;
    SvfState tapeShelf;

    void reset() noexcept { *this = {}; }
};

/** The global voice filter: designs for one rate, the mode and fade logic, two channels. */
struct VoiceFilterState
{
    double designRate = 48000.0;
    std::array<double, 8> constants = voiceFilterConstants;
    double airGain = 1.0;
    double airHighPassG = 0.0, airLowShelfG = 0.0, airHighShelfG = 0.0;
    double airHighPassCoeff = 0.0, airLowShelfCoeff = 0.0, airHighShelfCoeff = 0.0;
    double airLowShelfGain = 1.0, airHighShelfGain = 1.0;
    double tapeGain = 1.0;
    double tapeHighPassG = 0.0, tapeHighPassCoeff = 0.0;
    SvfCoefficients tapeShelf;
    int activeMode = 0; // 0 off, 1 "Air", 2 "Tape": the chain selected
    int targetMode = 0; // the mode chosen
    int fadeLength = 720;
    int crossfadeRemaining = 0;
    double fadeLevel = 0.0;
    bool initialised = false;
    bool idle = true;
    bool idleWhenOff = true;
    std::array<VoiceChannelState, 2> channels{};
};

/** Corner g of the one-pole high-pass whose gain at 30 Hz equals that of an analog one-pole
    high-pass at `cornerHz`. */
double matchedHighPassCoefficient (double designRate, double cornerHz) noexcept;

/** Replaces a non-finite, non-positive or too large corner by the plain prewarped corner, then
    clamps it to 1e-9 .. tan(0.4999 pi). */
void sanitiseCutoff (double& g, double cornerHz, double designRate) noexcept;

/** Replaces a non-finite or non-positive shelf gain by 10^(gainDb/20), then clamps it to +-12 dB. */
void sanitiseShelfGain (double& gain, double gainDb) noexcept;

/** One-pole low shelf (corner g, linear gain) matching the analog first-order low shelf at 40 Hz
    and 400 Hz; a flat (0 dB) shelf gives the plain prewarped corner and gain 1. Unsanitised. */
void matchedLowShelf (double designRate, double cornerHz, double gainDb, double& g, double& gain) noexcept;

/** One-pole high shelf (corner g, linear gain) matching the analog first-order high shelf at
    4 kHz and at min(0.45 rate, 20 kHz); a flat shelf gives the plain prewarped corner and gain 1. */
void matchedHighShelf (double designRate, double cornerHz, double gainDb, double& g, double& gain) noexcept;

/** At preparation: designs both voices for max(sampleRate, 8000) and puts the mode logic back to
    its first-block state (idle until the first `updateVoiceMode`). */
void designVoiceFilter (VoiceFilterState& state, double sampleRate) noexcept;

/** Once per block with the "voiceMode" index (0 "Off", 1 "Air", 2 "Tape"). */
void updateVoiceMode (VoiceFilterState& state, int mode) noexcept;

/** Weight of the active voice against the other during an "Air"/"Tape" crossfade; 1 otherwise. */
double voiceCrossfadeWeight (const VoiceFilterState& state) noexcept;

/** Both voices for one sample of one channel, blended by `weight`; the dry fade is the caller's. */
double processVoiceFilter (const VoiceFilterState& state, double x, VoiceChannelState& channel, double weight) noexcept;

/** Once per sample after all channels: moves the crossfade and the fade level. */
void advanceVoiceFade (VoiceFilterState& state) noexcept;

/** The per-block stage on the main bus, in place: channels 0 and 1 (at most), the crossfade, the
    fade from and to the dry signal and one `advanceVoiceFade` per sample. Leaves the buffer
    untouched while idle. Call after `updateVoiceMode` for the block. */
void processVoiceFilterBlock (VoiceFilterState& state, float* const* channelData, int numChannels, int numSamples) noexcept;

/** Length of the output stage's short (about 5 ms) fades: the sample rate times the single-precision
    0.005 (0.004999999888...), multiplied in double and truncated: 220, 239 and 479 samples at 44.1,
    48 and 96 kHz. In single precision the product rounds up to 240 at 48 kHz. */
int shortFadeSampleCount (double sampleRate) noexcept;

/** The per-sample step of those fades, 1 / max(1, `shortFadeSampleCount`). */
double shortFadeStep (double sampleRate) noexcept;
} // namespace zolvan
