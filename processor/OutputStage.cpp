// What surrounds the compressor chain so that nothing clicks: the lookahead
// hand-over, the oversampled saturation stage with its latency-aligned dry path,
// the voice filter, the output gain and the latency-aligned bypass.
#include "ZolvanProcessor.h"

namespace zolvan
{
void ZolvanProcessor::applyLookaheadHandOver()
{
    const auto newLookahead = lookaheadSamples.load();
    const auto newDetectorDelay = detectorDelaySamples.load();

    if (startOfPlay)
    {
        // The delay lines are as preparation cleared them and nothing has played through them:
        // the delays a host's first parameter changes ask for are taken without a fade.
        activeLookahead = pendingLookahead = newLookahead;
        activeDetectorDelay = pendingDetectorDelay = newDetectorDelay;
        lookaheadFadeState = 0;
        lookaheadFadeGain = 1.0f;
        lookaheadFadedOut = false;
        lookaheadFadeHold = 0;
        return;
    }

    if (lookaheadFadeState == 0 && (newLookahead != pendingLookahead || newDetectorDelay != pendingDetectorDelay))
    {
        pendingLookahead = newLookahead;
        pendingDetectorDelay = newDetectorDelay;
        lookaheadFadeState = 1;
    }
    else if (lookaheadFadeState == 1 && ! lookaheadFadedOut)
    {
        if (newLookahead == activeLookahead && newDetectorDelay == activeDetectorDelay)
        {
            // The user went back before the fade-out ended: fade in without a switch.
            pendingLookahead = activeLookahead;
            pendingDetectorDelay = activeDetectorDelay;
            lookaheadFadeState = 2;
        }
        else
        {
            pendingLookahead = newLookahead;
            pendingDetectorDelay = newDetectorDelay;
        }
    }

    if (lookaheadFadedOut)
    {
        activeLookahead = pendingLookahead;
        activeDetectorDelay = pendingDetectorDelay;
        for (auto* rings : {&mainPath.lookaheadRings, &mainPath.detectorDelayRings})
            for (auto& ring : *rings)
            {
                std::fill (ring.data.begin(), ring.data.end(), 0.0);
                ring.writeIndex = 0;
            }
        layoutFadeRemaining = 0;
        lookaheadFadedOut = false;
        lookaheadFadeState = 2;
        // The cleared lines play silence until the first new sample has crossed the audio delay and
        // the oversampler: the fade-in waits for it, or it would pass unheard and the sound return at once.
        lookaheadFadeHold = activeLookahead + 1 + getOversamplingLatency();
    }
}

void ZolvanProcessor::processSaturationStage (juce::AudioBuffer<float>& main, int channels, int numSamples, int unit)
{
    saturationSmoother.setTargetValue (globals.saturation->load());
    railScaleSmoother.setTargetValue ((float) saturationRailScale (globals.railMode->load()));
    const auto generation = stateGeneration.load();
    if (generation != railGenerationSeen || startOfPlay)
    {
        // A loaded state, or the first block's values, take their rail at once instead of gliding there.
        railGenerationSeen = generation;
        railScaleSmoother.setCurrentAndTargetValue (railScaleSmoother.getTargetValue());
        colourSmoother.setCurrentAndTargetValue ((double) saturationColourRow (globals.colour->load()));
    }
    if (startOfPlay)
        saturationSmoother.setCurrentAndTargetValue (saturationSmoother.getTargetValue());
    const auto saturation = (double) saturationSmoother.skip (numSamples);
    const auto railScale = (double) railScaleSmoother.skip (numSamples);
    const auto colourRow = saturationColourRow (globals.colour->load());
    // The colour moves the even term, whose DC blocker would thump on a step, and the drive floor: it glides.
    colourSmoother.setTargetValue ((double) colourRow);

    if (oversampler == nullptr)
    {
        colourSmoother.skip (numSamples);
        return;
    }

    const auto latency = getOversamplingLatency();
    if (numSamples > osDryBuffer.getNumSamples())
        osDryBuffer.setSize (2, numSamples);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = main.getReadPointer (c);
        auto* dry = osDryBuffer.getWritePointer (c);
        auto& ring = osDryDelays[(size_t) c];
        if (latency < 1)
        {
            std::copy (in, in + numSamples, dry);
            continue;
        }
        // The ring stepped sample by sample, as block copies: the first samples come out of the
        // ring, the rest straight from the input, and the ring keeps the block's newest samples.
        const auto fromRing = juce::jmin (latency, numSamples);
        const auto capacity = ring.mask + 1;
        for (int i = 0; i < fromRing; ++i)
            dry[i] = (float) ring.data[(size_t) ((ring.writeIndex + i - latency) & ring.mask)];
        std::copy (in, in + (numSamples - fromRing), dry + fromRing);
        for (int i = juce::jmax (0, numSamples - capacity); i < numSamples; ++i)
            ring.data[(size_t) ((ring.writeIndex + i) & ring.mask)] = in[i];
        ring.writeIndex = (ring.writeIndex + numSamples) & ring.mask;
    }

    const auto bypassedNow = isSaturationBypassed();
    const auto target = bypassedNow ? 1.0f : 0.0f;
    if (startOfPlay)
        saturationRamp = target;
    if (bypassedNow && saturationRamp >= 1.0f)
    {
        colourSmoother.setCurrentAndTargetValue ((double) colourRow);
        for (int c = 0; c < channels; ++c)
            main.copyFrom (c, 0, osDryBuffer, c, 0, numSamples);
        saturationWasBypassed = true;
        return;
    }

    if (saturationWasBypassed)
    {
        oversampler->reset();
        resetSaturation (saturationState);
        saturationWasBypassed = false;
        saturationHold = latency;
    }

    const double* colourPositions = nullptr;
    if (colourSmoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            colourPositionPerSample[(size_t) i] = colourSmoother.getNextValue();
        colourPositions = colourPositionPerSample.data();
    }

    // The drive trace is only read by the shaper, so a bypassed stage does not build it.
    computeDrivePerSample (saturation, colourRow, unit, mainPath.grTrace.data(), drivePerSample.data(), numSamples, colourPositions);

    juce::dsp::AudioBlock<float> block (main.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    prepareSaturation (saturationState, 8.0 * sampleRate);
    const auto settings = makeSaturationBlockSettings (colourRow, railScale);
    oversampler->processSamples (block, [&] (const juce::dsp::AudioBlock<float>& oversampled, size_t first, size_t count)
                                 { processSaturationBlock (saturationState, oversampled, settings, drivePerSample.data() + first, (int) count, colourPositions != nullptr ? colourPositions + first : nullptr); });

    if (saturationHold == 0 && juce::exactlyEqual (saturationRamp, target))
    {
        // The ramp stands still for the whole block: the same blend, a channel at a time, which vectorises.
        const auto ramp = saturationRamp;
        for (int c = 0; c < channels; ++c)
        {
            auto* out = main.getWritePointer (c);
            const auto* dry = osDryBuffer.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] + (dry[i] - out[i]) * ramp;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (saturationHold > 0)
            --saturationHold;
        else if (saturationRamp < target)
            saturationRamp = juce::jmin (target, saturationRamp + fadeStep);
        else if (saturationRamp > target)
            saturationRamp = juce::jmax (target, saturationRamp - fadeStep);

        for (int c = 0; c < channels; ++c)
        {
            const auto y = main.getSample (c, i);
            main.setSample (c, i, y + (osDryBuffer.getSample (c, i) - y) * saturationRamp);
        }
    }
}

void ZolvanProcessor::processVoiceAndOutputGain (juce::AudioBuffer<float>& main, int channels, int numSamples)
{
    updateVoiceMode (voiceFilter, choiceIndexFromRaw (globals.voiceMode->load(), 3));
    processVoiceFilterBlock (voiceFilter, main.getArrayOfWritePointers(), channels, numSamples);

    if (lookaheadFadeState == 0 && ! outputTrimSmoother.isSmoothing())
    {
        // The steady state: one gain for the whole block, and none at all at unity.
        const auto g = outputTrimSmoother.getTargetValue() * lookaheadFadeGain;
        if (! juce::exactlyEqual (g, 1.0f))
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (main.getWritePointer (c), g, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (lookaheadFadeState == 1)
        {
            lookaheadFadeGain -= fadeStep;
            if (lookaheadFadeGain <= 0.0f)
            {
                // The switch happens at the start of the next block; the rest of this one stays silent.
                lookaheadFadeGain = 0.0f;
                lookaheadFadedOut = true;
            }
        }
        else if (lookaheadFadeState == 2 && lookaheadFadeHold > 0)
        {
            --lookaheadFadeHold;
        }
        else if (lookaheadFadeState == 2)
        {
            lookaheadFadeGain += fadeStep;
            if (lookaheadFadeGain >= 1.0f)
            {
                lookaheadFadeGain = 1.0f;
                lookaheadFadeState = 0;
            }
        }

        const auto g = outputTrimSmoother.getNextValue() * lookaheadFadeGain;
        for (int c = 0; c < channels; ++c)
            main.setSample (c, i, main.getSample (c, i) * g);
    }
}

void ZolvanProcessor::processBypass (juce::AudioBuffer<float>& main, int numSamples, bool bypassed)
{
    const auto ringLength = bypassDryRing.getNumSamples();
    if (ringLength == 0)
        return; // never prepared: nothing delayed to cross over to

    const auto target = juce::jlimit (0, ringLength - 1, bypassDelayTarget.load());
    const auto targetRamp = bypassed ? 1.0f : 0.0f;
    const auto channels = juce::jmin (main.getNumChannels(), dryChannelCount);

    if (! bypassDelayInitialised)
    {
        bypassDelay = target;
        bypassDelayInitialised = true;
    }
    if (startOfPlay)
        bypassRamp = targetRamp;

    const auto steady = juce::exactlyEqual (bypassRamp, targetRamp) && bypassDelay == target;
    if (steady)
    {
        // The common case: only the ring is written; bypassed blocks read the delayed dry signal.
        // A run is written before it is read, so it stops short of the entries its reads still need.
        for (int i = 0; i < numSamples;)
        {
            const auto run = juce::jmin (numSamples - i, ringLength - bypassWriteIndex, ringLength - bypassDelay);
            for (int k = 0; k < channels; ++k)
            {
                bypassDryRing.copyFrom (k, bypassWriteIndex, dryInputBuffer, k, i, run);
                if (bypassRamp >= 1.0f)
                {
                    auto* out = main.getWritePointer (k, i);
                    const auto* ring = bypassDryRing.getReadPointer (k);
                    for (int j = 0; j < run; ++j)
                        out[j] = ring[(bypassWriteIndex + j + ringLength - bypassDelay) % ringLength];
                }
            }
            bypassWriteIndex = (bypassWriteIndex + run) % ringLength;
            i += run;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        bypassRamp = bypassRamp < targetRamp ? juce::jmin (targetRamp, bypassRamp + bypassRampStep)
                                             : juce::jmax (targetRamp, bypassRamp - bypassRampStep);
        bypassDelay += bypassDelay < target ? 1 : (bypassDelay > target ? -1 : 0);
        const auto read = (ringLength + bypassWriteIndex - bypassDelay) % ringLength;
        for (int k = 0; k < channels; ++k)
        {
            bypassDryRing.setSample (k, bypassWriteIndex, dryInputBuffer.getSample (k, i));
            if (bypassRamp <= 0.0f)
                continue;
            const auto d = bypassDryRing.getSample (k, read);
            const auto y = main.getSample (k, i);
            main.setSample (k, i, bypassRamp >= 1.0f ? d : y + (d - y) * bypassRamp);
        }
        bypassWriteIndex = (bypassWriteIndex + 1) % ringLength;
    }
}
} // namespace zolvan
