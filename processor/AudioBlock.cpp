// One audio block: scrubbing, metering, the per-sample compressor chain in the
// linked and dual layouts, the mix laws and the publication of meters.
#include "DoublePair.h"
#include "ZolvanProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zolvan
{
namespace
{
    float toDb (float v) noexcept { return v > 0.0f ? juce::jmax (20.0f * std::log10 (v), -100.0f) : -100.0f; }

    struct LevelMeasure
    {
        float peakDb = -100.0f, rmsDb = -100.0f;
    };

    LevelMeasure measureLevels (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
    {
        if (buffer.hasBeenCleared())
            return {};
        const auto* data = buffer.getReadPointer (channel);
        // One pass for both: four running sums, a sample each in turn, so the additions do not wait
        // on each other, and the peak four samples at a time beside them.
        using FloatQuad = float __attribute__ ((vector_size (16)));
        FloatQuad peaks{};
        auto peak = 0.0f;
        DoublePair squares{}, moreSquares{};
        int i = 0;
        for (; i + 3 < numSamples; i += 4)
        {
            FloatQuad q;
            std::memcpy (&q, data + i, sizeof (q));
            const auto magnitude = q < 0.0f ? -q : q;
            peaks = peaks < magnitude ? magnitude : peaks;
            const DoublePair x{q[0], q[1]};
            const DoublePair y{q[2], q[3]};
            squares += x * x;
            moreSquares += y * y;
        }
        squares += moreSquares;
        for (; i + 1 < numSamples; i += 2)
        {
            const DoublePair x{data[i], data[i + 1]};
            peak = juce::jmax (peak, std::abs (data[i]), std::abs (data[i + 1]));
            squares += x * x;
        }
        auto sum = squares[0] + squares[1];
        if (i < numSamples)
        {
            peak = juce::jmax (peak, std::abs (data[i]));
            sum += (double) data[i] * (double) data[i];
        }
        peak = juce::jmax (peak, peaks[0], peaks[1], juce::jmax (peaks[2], peaks[3]));
        return {toDb (peak), toDb ((float) std::sqrt (sum / numSamples))};
    }

    /** The mid and side meters' peaks and sums of squares, {mid, side} in the two lanes. */
    struct MidSideLevels
    {
        DoublePair peak{}, squares{};

        /** Adds a run of left and right samples: two running sums, a sample each in turn, so the
            additions do not wait on each other. */
        void add (const float* left, const float* right, int numSamples) noexcept
        {
            const auto midSide = [left, right] (int i)
            {
                const double l = left[i], r = right[i];
                return DoublePair{(l + r) / 2.0, (l - r) / 2.0};
            };
            const auto peakOf = [this] (DoublePair x)
            {
                const auto magnitude = absolute (x);
                peak = peak < magnitude ? magnitude : peak;
            };
            DoublePair moreSquares{};
            int i = 0;
            for (; i + 1 < numSamples; i += 2)
            {
                const auto a = midSide (i), b = midSide (i + 1);
                peakOf (a);
                peakOf (b);
                squares += a * a;
                moreSquares += b * b;
            }
            if (i < numSamples)
            {
                const auto a = midSide (i);
                peakOf (a);
                squares += a * a;
            }
            squares += moreSquares;
        }
    };

    double mixSample (double dry, double wet, double m, bool parallel, bool autoGain) noexcept
    {
        if (! parallel)
            return dry * (1.0 - m) + wet * m;
        // The parallel law at a mix of 0 gives the dry signal, the limit of
        // dry + wet m, so the blend has no step between 0 % and 0.1 %.
        const auto out = dry + wet * m;
        return autoGain ? out / (1.0 + m) : out;
    }

    /** The next `length` values of a smoother, as that many getNextValue calls give them. */
    template <typename Value>
    void nextSmoothedValues (juce::SmoothedValue<Value>& smoother, double* values, int length) noexcept
    {
        if (! smoother.isSmoothing())
        {
            std::fill (values, values + length, (double) smoother.getTargetValue());
            return;
        }
        for (int k = 0; k < length; ++k)
            values[k] = (double) smoother.getNextValue();
    }

    /** A smoother at its target at once, with no glide from where it stood. */
    template <typename Value>
    void settle (juce::SmoothedValue<Value>& smoother) noexcept
    {
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    }

    /** Advances a smoother whose values nobody reads, as `length` getNextValue calls do. */
    template <typename Value>
    void advanceSmoother (juce::SmoothedValue<Value>& smoother, int length) noexcept
    {
        for (int k = 0; k < length && smoother.isSmoothing(); ++k)
            smoother.getNextValue();
    }

    void scrub (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            // A comparison rather than a branch: NaN fails it too, and the loop vectorises.
            for (int i = 0; i < numSamples; ++i)
                data[i] = std::abs (data[i]) <= std::numeric_limits<float>::max() ? data[i] : 0.0f;
        }
    }
} // namespace

struct ZolvanProcessor::BlockContext
{
    std::array<ChannelSettings, 2> settings;
    std::array<double, 2> thresholdDb{};
    int unit = 4;
    int channels = 0;
    int audioDelay = 1;
    int detectorDelay = 0;
    bool scPresent = false;
    std::array<bool, 2> extComp{}, extDeq{};
    std::array<std::array<bool, 3>, 2> extBand{};
    bool soloOn = false, analyserOn = false;
    double kTrace = 0.0;

    // Written by the main path only.
    int analyserPosition = 0;
    std::array<double, 2> grMax{}, limMax{};
    MidSideLevels midSideInput;
};

void ZolvanProcessor::setUpPath (PathState& path, int mode, int channels, const std::array<ChannelSettings, 2>& settings, int unit)
{
    // In the dual layouts each set carries one channel, in the first slot of its dynamic EQ.
    const auto isDual = channels >= 2 && (mode == static_cast<int> (StereoMode::dualMono) || mode == static_cast<int> (StereoMode::midSide));
    for (size_t set = 0; set < 2; ++set)
    {
        const auto& s = settings[set];
        updateDynamicEq (path.channelDsp[set].dynamicEq, s.deqBands[0], s.deqBands[1], s.deqBands[2], unit, isDual);
    }
    for (size_t set = 0; set < 2; ++set)
    {
        const auto& s = settings[set];
        updateToneSection (path.channelDsp[set].toneSection, s.toneLfDb, s.toneMfDb, s.toneHfDb,
                           s.deqBands[0].freqHz, s.deqBands[1].freqHz, s.deqBands[2].freqHz, s.toneFocus);
    }
    for (size_t set = 0; set < 2; ++set)
        updateSidechainHpf (path.channelDsp[set].sidechainHpf, settings[set].scHpfHz, sampleRate);
    for (size_t set = 0; set < 2; ++set)
        for (auto& eq : path.channelDsp[set].sidechainEq)
            updateSidechainEq (eq, settings[set].scEqFreqHz.data(), settings[set].scEqGainDb.data(), settings[set].scEqQ.data());
    for (size_t set = 0; set < 2; ++set)
    {
        auto& compressor = path.channelDsp[set].compressor;
        updateDetectorTimes (compressor.times, settings[set].attackKnob, settings[set].releaseKnob);
        updateReleaseMode (compressor.gainComputer, settings[set].releaseMode);
    }
    for (size_t set = 0; set < 2; ++set)
    {
        auto& dsp = path.channelDsp[set];
        dsp.inputGainSmoother.setTargetValue ((float) settings[set].inputGain);
        dsp.makeupGainSmoother.setTargetValue ((float) settings[set].makeupGain);
        dsp.mixSmoother.setTargetValue (mixShare (settings[set]));
    }
}

ZolvanProcessor::MixRouting ZolvanProcessor::readMixRouting() const noexcept
{
    return {flagFromRaw (globals.mixLaw->load()), flagFromRaw (globals.parallelAutoGain->load()), globals.deqOrder->load() <= 0.5f};
}

double ZolvanProcessor::mixShare (const ChannelSettings& settings) noexcept
{
    return juce::jlimit (0.0, 1.0, settings.mix / 100.0);
}

void ZolvanProcessor::tapDetector (PathState& path, BlockContext& ctx, int start, int length, const double* e1, const double* e2, bool isMainPath)
{
    // The analyser sees the detector signal as the gain computer gets it; the
    // listen tap hears it one sample late, through the path's own rings.
    if (isMainPath && ctx.analyserOn)
    {
        for (int j = 0; j < length; ++j)
        {
            analyserRing[0][ctx.analyserPosition].store ((float) e1[j], std::memory_order_relaxed);
            analyserRing[1][ctx.analyserPosition].store ((float) e2[j], std::memory_order_relaxed);
            ctx.analyserPosition = (ctx.analyserPosition + 1) & (analyserRingSize - 1);
        }
    }

    if (isMainPath && ctx.soloOn)
    {
        for (int j = 0; j < length; ++j)
        {
            soloBuffer.setSample (0, start + j, (float) path.soloDelayRings[0].step (e1[j], 1));
            soloBuffer.setSample (1, start + j, (float) path.soloDelayRings[1].step (e2[j], 1));
        }
    }
    else if (length > 0)
    {
        // Nobody listens: only the newest entry of the one-sample rings is ever read, so the
        // chunk's last sample keeps them ready for the moment the listen tap is switched on.
        path.soloDelayRings[0].step (e1[length - 1], 1);
        path.soloDelayRings[1].step (e2[length - 1], 1);
    }
}

void ZolvanProcessor::flushPendingTransient (PathState& path) noexcept
{
    auto& pending = path.pendingTransient;
    if (pending.length > 0)
        advanceNeutralTransient (path.channelDsp[0].transientShaper, pending.amount, pending.levels.data(), pending.length, true);
    pending.length = 0;
}

template <typename Maths>
void ZolvanProcessor::processPass (PathState& path, int mode, const MixRouting& routing, BlockContext& ctx, int start, int length, const PassInput& in, double* out1, double* out2, bool isMainPath)
{
    // Sweeps over the chunk: the audio path up to the detector input, the detector, the static
    // curve, then the ballistics and the rest of the audio path. The curve has no memory, so its
    // logarithms for a whole chunk overlap instead of waiting on each sample's ballistics, and the
    // detector keeps its state in registers for the length of the chunk.
    const auto isDual = ctx.channels >= 2 && (mode == 2 || mode == 3);
    const auto isMidSide = isDual && mode == 3;

    auto& dspA = path.channelDsp[0];
    auto& dspB = path.channelDsp[1];
    const auto& setA = ctx.settings[0];
    const auto& setB = ctx.settings[1];
    const auto& keysA = ctx.extBand[0];

    // Per sample of the chunk: the audio after input gain (and the dynamic EQ and tone when they
    // run first), the delayed input, the dynamic-EQ keys, the makeup gain, the detector input and level,
    // for the two channels of a linked set or the two sets of a dual layout.
    std::array<double, maxPassChunk> p1, p2, a1, a2, key1, key2, makeup1, makeup2, mix1, mix2, e1, e2, level1, level2, target1, target2, held1, held2, attack1, attack2, gr1, gr2, gain1, gain2;

    // A dynamic EQ at rest or a bypassed tone section stays so until the next block's update, so
    // the chunk's loops leave their calls out.
    const std::array<bool, 2> deqRuns{! isDynamicEqAtRest (dspA.dynamicEq), ! isDynamicEqAtRest (dspB.dynamicEq)};
    const std::array<bool, 2> toneRuns{! dspA.toneSection.bypassed, ! dspB.toneSection.bypassed};

    // A linked set's dynamic EQ and tone section run over the whole chunk, each with its state held
    // in registers from the first sample to the last.
    const auto eqAndToneLinked = [&] (double* l, double* r, const double* keyL, const double* keyR)
    {
        if (deqRuns[0])
            processDynamicEqLinkedBlock (dspA.dynamicEq, l, r, keyL, keyR, length, keysA[0], keysA[1], keysA[2]);
        if (toneRuns[0])
            processToneSectionLinkedBlock (dspA.toneSection, l, r, length);
    };

    // The two sets of a dual layout likewise, their dynamic EQs side by side.
    const auto eqAndToneDual = [&] (double* x1, double* x2, const double* k1, const double* k2)
    {
        if (deqRuns[0] && deqRuns[1])
            processDynamicEqTwoSetsBlock (dspA.dynamicEq, dspB.dynamicEq, x1, x2, k1, k2, length, ctx.extBand[0], ctx.extBand[1]);
        else if (deqRuns[0])
            processDynamicEqTwoSetsBlock (dspA.dynamicEq, dspA.dynamicEq, x1, x1, k1, k1, length, ctx.extBand[0], ctx.extBand[0]);
        else if (deqRuns[1])
            processDynamicEqTwoSetsBlock (dspB.dynamicEq, dspB.dynamicEq, x2, x2, k2, k2, length, ctx.extBand[1], ctx.extBand[1]);
        if (toneRuns[0])
            processToneSectionBlock (dspA.toneSection, x1, length);
        if (toneRuns[1])
            processToneSectionBlock (dspB.toneSection, x2, length);
    };

    // Look-behind delay, high-pass and EQ of one detector channel; `slot` picks the delay ring and
    // the EQ, `hpfChannel` the high-pass state within the set.
    const auto detectorFilters = [&] (size_t slot, ChannelDspState& dsp, int hpfChannel, double d)
    {
        if (ctx.detectorDelay >= 1)
            d = path.detectorDelayRings[slot].step (d, ctx.detectorDelay);
        return processSidechainEq (dsp.sidechainEq[isDual ? 0 : slot], processSidechainHpf (dsp.sidechainHpf, hpfChannel, d));
    };

    // Whether detectorFilters changes the samples of `slot`: not with a look-behind of 0, the
    // high-pass off and every band of the EQ off, as they stay until the next block's update.
    const auto detectorFiltersRun = [&] (ChannelDspState& dsp, size_t slot)
    {
        const auto& eq = dsp.sidechainEq[isDual ? 0 : slot];
        return ctx.detectorDelay >= 1 || dsp.sidechainHpf.cutoffHz > 0.0 || std::find (eq.active.begin(), eq.active.end(), true) != eq.active.end();
    };

    // The chains from sample to sample (ballistics, trace envelopes, meter maxima) stay in locals for
    // the chunk's loop, where the stores of the other arrays cannot make them wait on memory.
    auto trace = path.grTraceEnvelope;
    auto grMax = ctx.grMax, limMax = ctx.limMax;
    // The envelope's chain from sample to sample is a multiply, an add and a max: the new value's
    // share is worked out beside it.
    const auto kTrace = ctx.kTrace, newShare = 1.0 - ctx.kTrace;
    const auto traceStep = [&trace, kTrace, newShare] (size_t envelope, double gr)
    {
        const auto env = juce::jmax (trace[envelope] * kTrace + gr * newShare, gr);
        trace[envelope] = env;
        return env;
    };

    if (! isDual)
    {
        // The smoothers and the look-ahead delay have no part in the rest of the loop: a chunk at a time.
        std::array<double, maxPassChunk> gainA;
        nextSmoothedValues (dspA.inputGainSmoother, gainA.data(), length);
        nextSmoothedValues (dspA.makeupGainSmoother, makeup1.data(), length);
        nextSmoothedValues (dspA.mixSmoother, mix1.data(), length);
        advanceSmoother (dspB.inputGainSmoother, length);
        advanceSmoother (dspB.makeupGainSmoother, length);
        advanceSmoother (dspB.mixSmoother, length);
        path.lookaheadRings[0].stepBlock (in.tL, a1.data(), length, ctx.audioDelay);
        path.lookaheadRings[1].stepBlock (in.tR, a2.data(), length, ctx.audioDelay);

        const auto* dL = ctx.extComp[0] ? in.sL : in.tL;
        const auto* dR = ctx.extComp[0] ? in.sR : in.tR;
        for (int j = 0; j < length; ++j)
        {
            const auto k = (size_t) j;
            const auto gA = gainA[k];
            p1[k] = a1[k] * gA;
            p2[k] = a2[k] * gA;
            e1[k] = dL[j] * gA;
            e2[k] = dR[j] * gA;
        }
        // Only a running dynamic EQ reads the keys.
        if (deqRuns[0])
        {
            for (int j = 0; j < length; ++j)
            {
                const auto k = (size_t) j;
                key1[k] = in.sL[j] * gainA[k];
                key2[k] = in.sR[j] * gainA[k];
            }
        }
        if (setA.detTap == static_cast<int> (DetTap::feedback))
        {
            std::fill (e1.begin(), e1.begin() + length, dspA.lastOutput[0]);
            std::fill (e2.begin(), e2.begin() + length, dspA.lastOutput[1]);
        }
        if (detectorFiltersRun (dspA, 0) || detectorFiltersRun (dspA, 1))
        {
            for (int j = 0; j < length; ++j)
            {
                const auto k = (size_t) j;
                e1[k] = detectorFilters (0, dspA, 0, e1[k]);
                e2[k] = detectorFilters (1, dspA, 1, e2[k]);
            }
        }
        if (mode == static_cast<int> (StereoMode::summedSc))
            for (int j = 0; j < length; ++j)
                e1[(size_t) j] = e2[(size_t) j] = (e1[(size_t) j] + e2[(size_t) j]) / 2.0;
        if (routing.deqPre)
            eqAndToneLinked (p1.data(), p2.data(), key1.data(), key2.data());

        tapDetector (path, ctx, start, length, e1.data(), e2.data(), isMainPath);
        auto& compressor = dspA.compressor;
        measureDetectorLevels (compressor.level, e1.data(), e2.data(), level1.data(), length, setA.lowThd, compressor.times.sampleRate, setA.detMode, false);
        staticGainReductions<Maths> (setA, ctx.unit, ctx.thresholdDb[0], level1.data(), target1.data(), held1.data(), length);
        programDependentAttackCoeffs<Maths> (compressor.times, target1.data(), attack1.data(), length);
        const auto negativeRatio = isNegativeRatio (setA.ratioIndex);

        // The ballistics and the trace envelope are two chains from sample to sample: in one loop they
        // overlap. A neutral transient shaper's envelopes over the chunk before are a third, which
        // would otherwise run alone at the end of the chunk.
        auto& shaper = dspA.transientShaper;
        auto& pending = path.pendingTransient;
        const auto beside = pending.length == length && canRunLinkedNeutralAsOne (shaper);
        if (pending.length > 0 && ! beside)
            flushPendingTransient (path);
        NeutralEnvelopes envelopes (shaper, shaper.channels[0]);

        auto gainComputer = compressor.gainComputer;
        const auto ballistics = [&] (auto withEnvelopes)
        {
            for (int j = 0; j < length; ++j)
            {
                const auto k = (size_t) j;
                gr1[k] = stepBallisticsWith (compressor.times, gainComputer, target1[k], negativeRatio, [&]
                                             { return attack1[k]; });
                grMax[0] = juce::jmax (grMax[0], gr1[k]);
                limMax[0] = juce::jmax (limMax[0], held1[k]);
                path.grTrace[(size_t) (start + j)] = (float) traceStep (0, gr1[k]);
                if constexpr (decltype (withEnvelopes)::value)
                    envelopes.step (pending.levels[k]);
            }
        };
        if (beside)
        {
            ballistics (std::true_type{});
            endLinkedNeutralRun (shaper, pending.amount, envelopes);
            pending.length = 0;
        }
        else
        {
            ballistics (std::false_type{});
        }
        compressor.gainComputer = gainComputer;
        trace[1] = trace[0];
        path.grTraceEnvelope = trace;
        if (isMainPath)
        {
            ctx.grMax = {grMax[0], grMax[0]};
            ctx.limMax = {limMax[0], limMax[0]};
        }

        reductionGains<Maths> (gr1.data(), gain1.data(), length);
        for (int j = 0; j < length; ++j)
        {
            const auto k = (size_t) j;
            const auto pL = p1[k], pR = p2[k];
            const auto g = gain1[k];
            const auto wetL = pL * g * makeup1[k];
            const auto wetR = pR * g * makeup1[k];
            const auto dryL = routing.deqPre ? pL : a1[k];
            const auto dryR = routing.deqPre ? pR : a2[k];
            out1[j] = mixSample (dryL, wetL, mix1[k], routing.parallel, routing.autoGain);
            out2[j] = mixSample (dryR, wetR, mix1[k], routing.parallel, routing.autoGain);
        }
        if (! routing.deqPre)
            eqAndToneLinked (out1, out2, key1.data(), key2.data());
        // Only a detector fed from the output reads this, and it runs one sample at a time.
        const auto gLast = gain1[(size_t) length - 1];
        dspA.lastOutput = {p1[(size_t) length - 1] * gLast, p2[(size_t) length - 1] * gLast};

        if (isTransientNeutral (shaper, setA.transient))
        {
            // Its envelopes step in the next chunk's ballistics loop.
            for (int j = 0; j < length; ++j)
                pending.levels[(size_t) j] = juce::jmax (std::abs (out1[j]), std::abs (out2[j]));
            pending.length = length;
            pending.amount = setA.transient;
        }
        else
        {
            for (int j = 0; j < length; ++j)
            {
                const auto t = processTransientGain (shaper, setA.transient, juce::jmax (std::abs (out1[j]), std::abs (out2[j])), true);
                out1[j] *= t;
                out2[j] *= t;
            }
        }
        return;
    }

    std::array<double, maxPassChunk> gainA, gainB, u1s, u2s;
    nextSmoothedValues (dspA.inputGainSmoother, gainA.data(), length);
    nextSmoothedValues (dspA.makeupGainSmoother, makeup1.data(), length);
    nextSmoothedValues (dspA.mixSmoother, mix1.data(), length);
    nextSmoothedValues (dspB.inputGainSmoother, gainB.data(), length);
    nextSmoothedValues (dspB.makeupGainSmoother, makeup2.data(), length);
    nextSmoothedValues (dspB.mixSmoother, mix2.data(), length);
    for (int j = 0; j < length; ++j)
    {
        const auto tL = in.tL[j], tR = in.tR[j];
        u1s[(size_t) j] = isMidSide ? (tL + tR) / 2.0 : tL;
        u2s[(size_t) j] = isMidSide ? (tL - tR) / 2.0 : tR;
    }
    path.lookaheadRings[0].stepBlock (u1s.data(), a1.data(), length, ctx.audioDelay);
    path.lookaheadRings[1].stepBlock (u2s.data(), a2.data(), length, ctx.audioDelay);

    // The keys are read by a running dynamic EQ, and by the detector of a set keyed externally.
    if (deqRuns[0] || deqRuns[1] || ctx.extComp[0] || ctx.extComp[1])
    {
        for (int j = 0; j < length; ++j)
        {
            const auto k = (size_t) j;
            const auto sL = in.sL[j], sR = in.sR[j];
            key1[k] = (isMidSide ? (sL + sR) / 2.0 : sL) * gainA[k];
            key2[k] = (isMidSide ? (sL - sR) / 2.0 : sR) * gainB[k];
        }
    }
    for (int j = 0; j < length; ++j)
    {
        const auto k = (size_t) j;
        const auto gA = gainA[k], gB = gainB[k];
        p1[k] = a1[k] * gA;
        p2[k] = a2[k] * gB;
        e1[k] = ctx.extComp[0] ? key1[k] : u1s[k] * gA;
        e2[k] = ctx.extComp[1] ? key2[k] : u2s[k] * gB;
    }
    if (setA.detTap == static_cast<int> (DetTap::feedback))
        std::fill (e1.begin(), e1.begin() + length, dspA.lastOutput[0]);
    if (setB.detTap == static_cast<int> (DetTap::feedback))
        std::fill (e2.begin(), e2.begin() + length, dspB.lastOutput[0]);
    if (detectorFiltersRun (dspA, 0))
        for (int j = 0; j < length; ++j)
            e1[(size_t) j] = detectorFilters (0, dspA, 0, e1[(size_t) j]);
    if (detectorFiltersRun (dspB, 1))
        for (int j = 0; j < length; ++j)
            e2[(size_t) j] = detectorFilters (1, dspB, 0, e2[(size_t) j]);
    if (routing.deqPre)
        eqAndToneDual (p1.data(), p2.data(), key1.data(), key2.data());

    tapDetector (path, ctx, start, length, e1.data(), e2.data(), isMainPath);
    auto& compressorA = dspA.compressor;
    auto& compressorB = dspB.compressor;
    if (setA.lowThd == setB.lowThd && setA.detMode == setB.detMode && juce::exactlyEqual (compressorA.times.sampleRate, compressorB.times.sampleRate))
    {
        measureDetectorLevelsOfTwoSets (compressorA.level, compressorB.level, e1.data(), e2.data(), level1.data(), level2.data(), length, setA.lowThd, compressorA.times.sampleRate, setA.detMode);
    }
    else
    {
        measureDetectorLevels (compressorA.level, e1.data(), e1.data(), level1.data(), length, setA.lowThd, compressorA.times.sampleRate, setA.detMode, true);
        measureDetectorLevels (compressorB.level, e2.data(), e2.data(), level2.data(), length, setB.lowThd, compressorB.times.sampleRate, setB.detMode, true);
    }
    staticGainReductions<Maths> (setA, ctx.unit, ctx.thresholdDb[0], level1.data(), target1.data(), held1.data(), length);
    staticGainReductions<Maths> (setB, ctx.unit, ctx.thresholdDb[1], level2.data(), target2.data(), held2.data(), length);
    programDependentAttackCoeffs<Maths> (compressorA.times, target1.data(), attack1.data(), length);
    programDependentAttackCoeffs<Maths> (compressorB.times, target2.data(), attack2.data(), length);
    const auto negativeA = isNegativeRatio (setA.ratioIndex);
    const auto negativeB = isNegativeRatio (setB.ratioIndex);

    auto gainComputerA = compressorA.gainComputer, gainComputerB = compressorB.gainComputer;
    for (int j = 0; j < length; ++j)
    {
        const auto k = (size_t) j;
        gr1[k] = stepBallisticsWith (compressorA.times, gainComputerA, target1[k], negativeA, [&]
                                     { return attack1[k]; });
        gr2[k] = stepBallisticsWith (compressorB.times, gainComputerB, target2[k], negativeB, [&]
                                     { return attack2[k]; });
        grMax[0] = juce::jmax (grMax[0], gr1[k]);
        grMax[1] = juce::jmax (grMax[1], gr2[k]);
        limMax[0] = juce::jmax (limMax[0], held1[k]);
        limMax[1] = juce::jmax (limMax[1], held2[k]);
        path.grTrace[(size_t) (start + j)] = (float) juce::jmax (traceStep (0, gr1[k]), traceStep (1, gr2[k]));
    }
    compressorA.gainComputer = gainComputerA;
    compressorB.gainComputer = gainComputerB;
    path.grTraceEnvelope = trace;
    if (isMainPath)
    {
        ctx.grMax = grMax;
        ctx.limMax = limMax;
    }

    // The sets' outputs before the transient shapers go to out1 and out2.
    reductionGains<Maths> (gr1.data(), gain1.data(), length);
    reductionGains<Maths> (gr2.data(), gain2.data(), length);
    for (int j = 0; j < length; ++j)
    {
        const auto k = (size_t) j;
        const auto w1 = p1[k] * gain1[k];
        const auto w2 = p2[k] * gain2[k];
        const auto dry1 = routing.deqPre ? p1[k] : a1[k];
        const auto dry2 = routing.deqPre ? p2[k] : a2[k];
        out1[j] = mixSample (dry1, w1 * makeup1[k], mix1[k], routing.parallel, routing.autoGain);
        out2[j] = mixSample (dry2, w2 * makeup2[k], mix2[k], routing.parallel, routing.autoGain);
    }
    if (! routing.deqPre)
        eqAndToneDual (out1, out2, key1.data(), key2.data());
    // Only a detector fed from the output reads these, and it runs one sample at a time.
    const auto last = (size_t) length - 1;
    const auto w1Last = p1[last] * gain1[last];
    const auto w2Last = p2[last] * gain2[last];
    dspA.lastOutput = {w1Last, w1Last};
    dspB.lastOutput = {w2Last, w2Last};

    const auto shape = [length] (TransientShaperState& shaper, double amount, double* o, double* levels)
    {
        if (isTransientNeutral (shaper, amount))
        {
            for (int j = 0; j < length; ++j)
                levels[j] = std::abs (o[j]);
            advanceNeutralTransient (shaper, amount, levels, length, false);
            return;
        }
        for (int j = 0; j < length; ++j)
            o[j] *= processTransientGain (shaper, amount, std::abs (o[j]), false);
    };
    if (isTransientNeutral (dspA.transientShaper, setA.transient) && isTransientNeutral (dspB.transientShaper, setB.transient))
    {
        for (int j = 0; j < length; ++j)
        {
            level1[(size_t) j] = std::abs (out1[j]);
            level2[(size_t) j] = std::abs (out2[j]);
        }
        advanceNeutralTransientsOfTwoSets (dspA.transientShaper, setA.transient, level1.data(), dspB.transientShaper, setB.transient, level2.data(), length);
    }
    else
    {
        shape (dspA.transientShaper, setA.transient, out1, level1.data());
        shape (dspB.transientShaper, setB.transient, out2, level2.data());
    }

    if (isMidSide)
    {
        for (int j = 0; j < length; ++j)
        {
            const auto o1 = out1[j], o2 = out2[j];
            out1[j] = o1 + o2;
            out2[j] = o1 - o2;
        }
    }
}

void ZolvanProcessor::publishGainReduction (float value)
{
    sharedGainReduction->exchange (value);
    if (compGrMeter != nullptr && std::abs (value - lastReportedGainReduction) > 0.005f)
    {
        lastReportedGainReduction = value;
        compGrMeter->setValueNotifyingHost (compGrMeter->convertTo0to1 (juce::jlimit (0.0f, 40.0f, value)));
    }
}

void ZolvanProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    auto main = getBusBuffer (buffer, true, 0);
    auto sideChain = getBusBuffer (buffer, true, 1);
    const auto numSamples = main.getNumSamples();
    const auto channels = juce::jmin (main.getNumChannels(), 2);
    if (numSamples == 0 || channels == 0)
        return;

    // A host block longer than any before: grow on the audio thread rather than drop audio.
    if (numSamples > preparedBlockSize)
    {
        if (oversampler != nullptr)
            oversampler->initProcessing ((size_t) numSamples);
        mainPath.grTrace.resize ((size_t) numSamples, 0.0f);
        copyPath.grTrace.resize ((size_t) numSamples, 0.0f);
        drivePerSample.resize ((size_t) numSamples, 0.0f);
        colourPositionPerSample.resize ((size_t) numSamples, 0.0);
        preparedBlockSize = numSamples;
    }
    if (numSamples > soloBuffer.getNumSamples())
        soloBuffer.setSize (2, numSamples);

    scrub (main, channels, numSamples);
    scrub (sideChain, sideChain.getNumChannels(), numSamples);

    if (numSamples > dryInputBuffer.getNumSamples())
        dryInputBuffer.setSize (dryChannelCount, numSamples);
    for (int c = 0; c < juce::jmin (main.getNumChannels(), dryChannelCount); ++c)
    {
        if (main.hasBeenCleared())
            dryInputBuffer.clear (c, 0, numSamples);
        else
            dryInputBuffer.copyFrom (c, 0, main, c, 0, numSamples);
    }

    const auto bypassed = flagFromRaw (globals.bypass->load());

    updateLookahead();
    applyLookaheadHandOver();

    std::array<LevelMeasure, 2> inputLevels;
    for (int c = 0; c < channels; ++c)
        inputLevels[(size_t) c] = measureLevels (main, c, numSamples);

    BlockContext ctx;
    ctx.channels = channels;
    ctx.audioDelay = activeLookahead + 1;
    ctx.detectorDelay = activeDetectorDelay;
    readChannelSettings (ctx.settings[0], 0);
    readChannelSettings (ctx.settings[1], 1);
    ctx.unit = getUnitIndex();
    checkMixRouting();
    checkLayout (getStereoMode(), channels);

    const auto mainMode = lastStereoMode;
    const auto isMidSide = channels >= 2 && mainMode == static_cast<int> (StereoMode::midSide);

    ctx.scPresent = sideChain.getNumChannels() > 0;
    for (size_t set = 0; set < 2; ++set)
    {
        const auto& s = ctx.settings[set];
        const auto external = ctx.scPresent && s.scSourceExternal;
        ctx.extComp[set] = external && (s.scDest == static_cast<int> (ScDest::comp) || s.scDest == static_cast<int> (ScDest::both));
        ctx.extDeq[set] = external && (s.scDest == static_cast<int> (ScDest::dynamicEq) || s.scDest == static_cast<int> (ScDest::both));
        for (size_t b = 0; b < 3; ++b)
            ctx.extBand[set][b] = ctx.extDeq[set] && s.deqScSrcExternal[b];
        ctx.thresholdDb[set] = s.thresholdDb + 10.0;
    }
    ctx.soloOn = scSoloActive.load();
    ctx.analyserOn = analyserEnabled.load();
    ctx.analyserPosition = analyserWriteIndex.load (std::memory_order_relaxed) & (analyserRingSize - 1);
    ctx.kTrace = std::exp (-1.0 / (0.02 * sampleRate));

    setUpPath (mainPath, mainMode, channels, ctx.settings, ctx.unit);
    if (layoutFadeRemaining > 0)
        setUpPath (copyPath, previousStereoMode, channels, ctx.settings, ctx.unit);

    const auto dbToGain = [] (const std::atomic<float>* raw)
    { return (float) std::pow (10.0, raw->load() / 20.0); };
    inputTrimSmoother.setTargetValue (dbToGain (globals.inputTrim));
    outputTrimSmoother.setTargetValue (dbToGain (globals.outputTrim));
    if (startOfPlay)
    {
        for (auto& dsp : mainPath.channelDsp)
        {
            settle (dsp.inputGainSmoother);
            settle (dsp.makeupGainSmoother);
            settle (dsp.mixSmoother);
        }
        settle (inputTrimSmoother);
        settle (outputTrimSmoother);
    }

    const auto scChannels = sideChain.getNumChannels();
    auto* left = main.getWritePointer (0);
    auto* right = channels >= 2 ? main.getWritePointer (1) : nullptr;
    // A mono input feeds both channels of the chain; a missing side chain reads silence, a mono one
    // feeds both of its channels.
    const auto* rightIn = right != nullptr ? right : left;
    const auto* scLeft = scChannels > 0 ? sideChain.getReadPointer (0) : nullptr;
    const auto* scRight = scChannels > 1 ? sideChain.getReadPointer (1) : scLeft;

    // A detector fed back from the output needs each sample's result before the next one starts.
    const auto feedback = static_cast<int> (DetTap::feedback);
    const auto chunk = ctx.settings[0].detTap == feedback || ctx.settings[1].detTap == feedback ? 1 : maxPassChunk;

    // What a missing side chain reads, read-only, so that no chunk has to clear its own.
    static constexpr std::array<double, maxPassChunk> silence{};

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto length = juce::jmin (chunk, numSamples - start);
        std::array<double, maxPassChunk> tL, tR, sL, sR, out1, out2, copy1, copy2;

        std::array<double, maxPassChunk> trims;
        nextSmoothedValues (inputTrimSmoother, trims.data(), length);
        for (int j = 0; j < length; ++j)
        {
            const auto k = (size_t) j;
            tL[k] = (double) left[start + j] * trims[k];
            tR[k] = (double) rightIn[start + j] * trims[k];
        }
        if (scLeft != nullptr)
        {
            for (int j = 0; j < length; ++j)
            {
                sL[(size_t) j] = scLeft[start + j];
                sR[(size_t) j] = scRight[start + j];
            }
        }

        if (isMidSide)
            ctx.midSideInput.add (left + start, rightIn + start, length);

        const auto* keyLeft = scLeft != nullptr ? sL.data() : silence.data();
        const auto* keyRight = scLeft != nullptr ? sR.data() : silence.data();
        const PassInput input{tL.data(), tR.data(), keyLeft, keyRight};
        const auto pass = exactGainMaths ? &ZolvanProcessor::processPass<ExactMaths> : &ZolvanProcessor::processPass<FastMaths>;
        (this->*pass) (mainPath, mainMode, routingInForce, ctx, start, length, input, out1.data(), out2.data(), true);

        // The copy path runs only for the samples the layout crossfade still needs.
        const auto copyLength = juce::jmin (length, layoutFadeRemaining);
        if (copyLength > 0)
            (this->*pass) (copyPath, previousStereoMode, copyRouting, ctx, start, copyLength, input, copy1.data(), copy2.data(), false);

        for (int j = 0; j < copyLength; ++j)
        {
            const auto k = (size_t) j;
            const auto w = 1.0 - (double) layoutFadeRemaining / (double) layoutFadeLength;
            out1[k] = copy1[k] + w * (out1[k] - copy1[k]);
            out2[k] = copy2[k] + w * (out2[k] - copy2[k]);
            auto& trace = mainPath.grTrace[(size_t) (start + j)];
            const auto copyTrace = copyPath.grTrace[(size_t) (start + j)];
            trace = (float) (copyTrace + w * (trace - copyTrace));
            --layoutFadeRemaining;
        }
        for (int j = 0; j < length; ++j)
            left[start + j] = (float) out1[(size_t) j];
        if (right != nullptr)
            for (int j = 0; j < length; ++j)
                right[start + j] = (float) out2[(size_t) j];
    }
    // The last chunk's shaper levels have no later chunk to step beside.
    flushPendingTransient (mainPath);
    flushPendingTransient (copyPath);

    if (ctx.analyserOn)
        analyserWriteIndex.store (ctx.analyserPosition, std::memory_order_relaxed);

    if (ctx.soloOn)
    {
        const auto decode = isMidSide;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto q1 = soloBuffer.getSample (0, i);
            const auto q2 = soloBuffer.getSample (1, i);
            left[i] = decode ? q1 + q2 : q1;
            if (right != nullptr)
                right[i] = decode ? q1 - q2 : q2;
        }
    }

    processSaturationStage (main, channels, numSamples, ctx.unit);
    processVoiceAndOutputGain (main, channels, numSamples);

    // Publication: each field on its own, so a reader may mix two blocks but never sees a torn float.
    if (isMidSide)
    {
        MidSideLevels output;
        output.add (left, right, numSamples);
        const auto rms = [numSamples] (double squares)
        { return toDb ((float) std::sqrt (squares / juce::jmax (numSamples, 1))); };
        const auto& input = ctx.midSideInput;
        for (size_t k = 0; k < 2; ++k)
        {
            channelMeters[k].inputPeakDb.exchange (toDb ((float) input.peak[k]));
            channelMeters[k].inputRmsDb.exchange (rms (input.squares[k]));
            channelMeters[k].outputPeakDb.exchange (toDb ((float) output.peak[k]));
            channelMeters[k].outputRmsDb.exchange (rms (output.squares[k]));
        }
    }
    else
    {
        for (int k = 0; k < 2; ++k)
        {
            const auto c = juce::jmin (channels - 1, k);
            const auto out = measureLevels (main, c, numSamples);
            auto& meters = channelMeters[(size_t) k];
            meters.inputPeakDb.exchange (inputLevels[(size_t) c].peakDb);
            meters.inputRmsDb.exchange (inputLevels[(size_t) c].rmsDb);
            meters.outputPeakDb.exchange (out.peakDb);
            meters.outputRmsDb.exchange (out.rmsDb);
        }
    }
    for (size_t k = 0; k < 2; ++k)
    {
        channelMeters[k].gainReductionDb.exchange ((float) ctx.grMax[k]);
        channelMeters[k].grLimitDb.exchange ((float) ctx.limMax[k]);
    }
    for (size_t set = 0; set < 2; ++set)
        for (size_t band = 0; band < 3; ++band)
            deqBandGainDb[set * 3 + band].exchange ((float) mainPath.channelDsp[set].dynamicEq.bands[band * 2].currentGainDb);

    publishGainReduction (bypassed ? 0.0f : (float) juce::jmax (ctx.grMax[0], ctx.grMax[1]));

    processBypass (main, numSamples, bypassed);
    startOfPlay = false;
}
} // namespace zolvan
