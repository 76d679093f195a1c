// Preparation for a sample rate and block size, and the latency it implies.
#include "ZolvanProcessor.h"

#include <cmath>

namespace zolvan
{
namespace
{
    // {normalised transition width, stop-band attenuation in dB} of each 2x
    // stage, used for both directions. The first stage runs at the base rate and
    // needs the narrowest transition to keep the audio band clean.
    struct OversamplingStage
    {
        float transitionWidth, stopBandDb;
    };
    constexpr std::array<OversamplingStage, 3> oversamplingStageTable{{{0.05f, -125.0f}, {0.2f, -125.0f}, {0.3f, -125.0f}}};

    // Clamps the read index to 0 … 5 so it stays inside the six-entry millisecond tables; for
    // example, a raw value of 3.4 rounds to index 3, "Ahead 5 ms".
    int lookModeIndex (const std::atomic<float>* raw) noexcept { return choiceIndexFromRaw (raw->load(), 6); }
} // namespace

int ZolvanProcessor::getLookaheadSamples() const noexcept
{
    const auto ms = lookaheadMsTable[(size_t) lookModeIndex (globals.lookMode)];
    // At 48 kHz, "Ahead 10 ms" gives lround (10 × 0.001 × 48000) = 480 samples; the "Behind" modes
    // have no lookahead, so they give 0.
    return (int) std::lround (ms * 0.001 * sampleRate);
}

void ZolvanProcessor::updateLookahead()
{
    const auto i = (size_t) lookModeIndex (globals.lookMode);
    // A "Behind" mode delays only the detector; for example, 5 ms at 44.1 kHz is 220.5 samples,
    // which rounds to 221. Both figures are published through atomics for the audio path to read.
    detectorDelaySamples.exchange ((int) std::lround (detectorDelayMsTable[i] * 0.001 * sampleRate));

    lookaheadSamples.exchange (getLookaheadSamples());
    // Every call, not only on a change: a state load on the message thread can report a
    // figure computed just before this block's look mode changed, and the next block's
    // check puts the host right again.
    updateLatency();
}

int ZolvanProcessor::getOversamplingLatency() const noexcept
{
    // Before prepareToPlay has built the oversampler this returns 0; after that, the oversampler's
    // fractional latency is rounded to whole samples.
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}

void ZolvanProcessor::updateLatency()
{
    // The reported figure is the oversampling latency, plus the lookahead, plus one further
    // sample.
    const auto latency = getOversamplingLatency() + getLookaheadSamples() + 1;
    // The framework tells the host only when the value really changed.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    // The bypass path is given the same target delay as the processed path, so that switching
    // between them keeps the two in time.
    bypassDelayTarget.exchange (juce::jmax (0, latency));
}

bool ZolvanProcessor::isSaturationBypassed() const noexcept
{
    return isSaturationStageOff (globals.saturation->load(), globals.colour->load());
}

void ZolvanProcessor::prepareChannelDsp (ChannelDspState& state, double fs)
{
    // Input, makeup and mix ramp over 50 ms at the new rate.
    state.inputGainSmoother.reset (fs, 0.05);
    state.makeupGainSmoother.reset (fs, 0.05);
    state.mixSmoother.reset (fs, 0.05);
    state.compressor.prepare (fs);
    prepareSidechainHpf (state.sidechainHpf);
    for (auto& eq : state.sidechainEq)
        prepareSidechainEq (eq, fs);
    prepareDynamicEq (state.dynamicEq, fs);
    prepareToneSection (state.toneSection, fs);
    prepareTransientShaper (state.transientShaper, fs);
    state.lastOutput = {};
}

void ZolvanProcessor::preparePath (PathState& path, int ringSize, int maxBlock)
{
    // Each path's channel DSP is prepared at the sample rate already stored by prepareToPlay, so
    // that value must be set before this runs.
    for (auto& dsp : path.channelDsp)
        prepareChannelDsp (dsp, sampleRate);
    for (size_t c = 0; c < 2; ++c)
    {
        path.lookaheadRings[c].prepare (ringSize);
        path.detectorDelayRings[c].prepare (ringSize);
        // The solo rings are prepared with size 1, whereas the lookahead and detector rings get
        // the full ringSize.
        path.soloDelayRings[c].prepare (1);
    }
    path.grTraceEnvelope = {};
    // The gain-reduction trace holds one value per sample of the largest block, with at least one
    // entry.
    path.grTrace.assign ((size_t) juce::jmax (1, maxBlock), 0.0f);
    path.pendingTransient.length = 0;
}

void ZolvanProcessor::prepareToPlay (double fs, int maximumBlockSize)
{
    // A rate of zero (or nonsense) would turn every time constant into a NaN:
    // keep the previous preparation instead.
    if (! std::isfinite (fs) || fs <= 0.0)
        return;

    sampleRate = fs;
    mainBusChannels.exchange (juce::jmax (1, getMainBusNumInputChannels()));
    const auto maxBlock = juce::jmax (1, maximumBlockSize);
    // 20 ms is the largest entry in the lookahead and detector-delay tables; at 48 kHz that is 960
    // samples, so each ring gets 961 slots.
    const auto longestDelay = (int) std::ceil (0.02 * fs);

    preparePath (mainPath, longestDelay + 1, maxBlock);
    preparePath (copyPath, longestDelay + 1, maxBlock);
    // The main path's smoothers start at the current settings, so the first block does not ramp up
    // from zero.
    for (int set = 0; set < 2; ++set)
    {
        ChannelSettings settings;
        readChannelSettings (settings, set);
        auto& dsp = mainPath.channelDsp[(size_t) set];
        dsp.inputGainSmoother.setCurrentAndTargetValue ((float) settings.inputGain);
        dsp.makeupGainSmoother.setCurrentAndTargetValue ((float) settings.makeupGain);
        dsp.mixSmoother.setCurrentAndTargetValue (mixShare (settings));
    }
    routingInForce = copyRouting = readMixRouting();

    const auto dbToGain = [] (const std::atomic<float>* raw)
    { return (float) std::pow (10.0, raw->load() / 20.0); };
    inputTrimSmoother.reset (fs, 0.05);
    inputTrimSmoother.setCurrentAndTargetValue (dbToGain (globals.inputTrim));
    outputTrimSmoother.reset (fs, 0.05);
    outputTrimSmoother.setCurrentAndTargetValue (dbToGain (globals.outputTrim));
    saturationSmoother.reset (fs, 0.05);
    saturationSmoother.setCurrentAndTargetValue (globals.saturation->load());
    colourSmoother.reset (fs, 0.05);
    // The colour smoother works on the colour row index rather than on the raw parameter value.
    colourSmoother.setCurrentAndTargetValue ((double) saturationColourRow (globals.colour->load()));
    colourPositionPerSample.assign ((size_t) maxBlock, 0.0);
    railScaleSmoother.reset (fs, 0.015);
    railScaleSmoother.setCurrentAndTargetValue ((float) saturationRailScale (globals.railMode->load()));
    railGenerationSeen = stateGeneration.load();

    drivePerSample.assign ((size_t) maxBlock, 0.0f);
    resetSaturation (saturationState);
    prepareSaturation (saturationState, fs);
    designVoiceFilter (voiceFilter, juce::jmax (fs, 8000.0));

    const auto channels = (size_t) mainBusChannels.load();
    std::vector<SaturationOversampler::Stage> stages;
    for (const auto& stage : oversamplingStageTable)
        stages.push_back ({stage.transitionWidth, stage.stopBandDb});
    // The oversampler is rebuilt for the current channel count, with the three stages in table
    // order, and sized for the largest block.
    oversampler = std::make_unique<SaturationOversampler> (channels, stages);
    oversampler->initProcessing ((size_t) maxBlock);
    preparedBlockSize = maxBlock;

    const auto oversamplingLatency = getOversamplingLatency();
    dryChannelCount = juce::jmax (1, mainBusChannels.load());
    // The latency is at most the oversampling latency plus longestDelay plus 1, so a ring with 3
    // slots beyond longestDelay and the oversampling latency always holds the dry signal for the
    // full bypass delay.
    bypassDryRing.setSize (dryChannelCount, longestDelay + oversamplingLatency + 3);
    bypassDryRing.clear();
    dryInputBuffer.setSize (dryChannelCount, maxBlock);
    dryInputBuffer.clear();

    bypassWriteIndex = 0;
    bypassRamp = 0.0f;
    // The bypass crossfade lasts 15 ms; at 48 kHz that is 720 steps of 1/720. The jmax keeps the
    // step at or below 1 at very low rates.
    bypassRampStep = (float) (1.0 / juce::jmax (1.0, 0.015 * fs));
    bypassDelay = 0;
    bypassDelayInitialised = false;

    layoutFadeLength = juce::jmax (1, (int) std::lround (0.015 * fs));
    layoutFadeRemaining = 0;
    // -1 matches no stereo mode index, since those run from 0 to 3.
    lastStereoMode = -1;
    previousStereoMode = -1;

    for (auto& ring : osDryDelays)
        ring.prepare (oversamplingLatency + 1);
    osDryBuffer.setSize (2, maxBlock);
    osDryBuffer.clear();
    soloBuffer.setSize (2, maxBlock);
    soloBuffer.clear();

    fadeStep = (float) shortFadeStep (fs);

    // The ramp starts at its settled end, so playback does not begin with a saturation fade.
    saturationRamp = isSaturationBypassed() ? 1.0f : 0.0f;
    saturationWasBypassed = isSaturationBypassed();
    saturationHold = 0;

    // The delays must be recomputed at the new rate here, because the active and pending values
    // below are copied from them.
    updateLookahead();
    updateLatency();

    // Setting active and pending to the same value means no lookahead fade is in progress when
    // playback starts.
    activeLookahead = pendingLookahead = lookaheadSamples.load();
    activeDetectorDelay = pendingDetectorDelay = detectorDelaySamples.load();
    lookaheadFadeState = 0;
    lookaheadFadeGain = 1.0f;
    lookaheadFadedOut = false;
    lookaheadFadeHold = 0;
    startOfPlay = true;
}
} // namespace zolvan
