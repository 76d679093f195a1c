// Changing between linked, dual-mono and mid-side processing without a click:
// the old state keeps running in a copy path while the main state is mapped to
// the new layout, and the output crossfades from the copy to the main path.
#include "ZolvanProcessor.h"

namespace zolvan
{
namespace
{
    enum ProcessingLayout
    {
        linkedLayout = 0,
        dualMonoLayout = 1,
        midSideLayout = 2
    };

    int layoutOf (int stereoMode, int channels) noexcept
    {
        if (channels < 2)
            return linkedLayout;
        if (stereoMode == static_cast<int> (StereoMode::midSide))
            return midSideLayout;
        if (stereoMode == static_cast<int> (StereoMode::dualMono))
            return dualMonoLayout;
        return linkedLayout;
    }

    /** One detector channel's place: a channel set and its slot (0 or 1). */
    struct Slot
    {
        ChannelDspState& set;
        size_t slot;
    };

    /** Maps a pair of old-channel values to the new layout's pair: left-right is
        the common ground between linked, dual and mid-side forms. */
    struct Converter
    {
        bool fromMidSide, toMidSide;

        void operator() (double c1, double c2, double& n1, double& n2) const noexcept
        {
            const auto left = fromMidSide ? c1 + c2 : c1;
            const auto right = fromMidSide ? c1 - c2 : c2;
            n1 = toMidSide ? (left + right) / 2.0 : left;
            n2 = toMidSide ? (left - right) / 2.0 : right;
        }
    };

    /** Visits every linear state double of a slot in a fixed order, with whether
        the block it belongs to is active (an inactive source contributes 0). */
    template <typename Visit>
    void forEachLinearState (Slot s, Visit&& visit)
    {
        auto& dsp = s.set;
        const auto slot = s.slot;

        const auto hpfOn = dsp.sidechainHpf.cutoffHz > 0.0;
        auto& hpf = dsp.sidechainHpf.channels[slot];
        visit (hpf.s1, hpfOn);
        visit (hpf.s2, hpfOn);

        auto& eq = dsp.sidechainEq[slot];
        for (size_t b = 0; b < 4; ++b)
        {
            auto& band = eq.bands[b];
            for (auto* v : {&band.x1, &band.x2, &band.y1, &band.y2})
                visit (*v, eq.active[b]);
        }

        const auto toneOn = ! dsp.toneSection.bypassed;
        auto& tone = dsp.toneSection.channels[slot];
        for (auto* svf : {&tone.focusLowShelf, &tone.focusHighShelf, &tone.focusBell, &tone.cleanBell})
        {
            visit (svf->ic1, toneOn);
            visit (svf->ic2, toneOn);
        }
        visit (tone.cleanLowShelf, toneOn);
        visit (tone.cleanHighShelf, toneOn);

        for (size_t b = 0; b < 3; ++b)
        {
            const auto on = ! dsp.dynamicEq.bandOff[b];
            auto& band = dsp.dynamicEq.bands[2 * b + slot];
            for (auto* v : {&band.audio.ic1, &band.audio.ic2, &band.s, &band.detector.ic1, &band.detector.ic2})
                visit (*v, on);
        }

        auto& level = dsp.compressor.level.channels[slot];
        for (auto* v : {&level.preFilterZ1, &level.preFilterZ2, &level.branchA[0][0], &level.branchA[0][1],
                        &level.branchA[1][0], &level.branchA[1][1], &level.branchB[0], &level.branchB[1], &level.previousBranchB})
            visit (*v, true);
        auto& selective = dsp.compressor.level.selectiveLowPass[slot];
        visit (selective.z1, true);
        visit (selective.z2, true);

        visit (dsp.lastOutput[slot], true);
    }

    constexpr int linearStateCount = 2 + 16 + 10 + 15 + 9 + 2 + 1;

    void convertLinearStates (Slot old1, Slot old2, Slot new1, Slot new2, Converter convert)
    {
        std::array<double, linearStateCount> a{}, b{};
        size_t i = 0;
        forEachLinearState (old1, [&] (double& v, bool on)
                            { a[i++] = on ? v : 0.0; });
        i = 0;
        forEachLinearState (old2, [&] (double& v, bool on)
                            { b[i++] = on ? v : 0.0; });

        std::array<double, linearStateCount> n1{}, n2{};
        for (size_t k = 0; k < a.size(); ++k)
            convert (a[k], b[k], n1[k], n2[k]);

        i = 0;
        forEachLinearState (new1, [&] (double& v, bool)
                            { v = n1[i++]; });
        i = 0;
        forEachLinearState (new2, [&] (double& v, bool)
                            { v = n2[i++]; });
    }

    /** The seven values of a set's gain computer that carry its gain reduction. */
    void copyGainComputerLevels (ChannelDspState& to, const ChannelDspState& from) noexcept
    {
        auto& g = to.compressor.gainComputer;
        const auto& f = from.compressor.gainComputer;
        g.gainReductionDb = f.gainReductionDb;
        g.autoFastDb = f.autoFastDb;
        g.autoSlowDb = f.autoSlowDb;

        auto& l = to.compressor.level;
        const auto& m = from.compressor.level;
        l.envelope = m.envelope;
        l.slowEnvelope = m.slowEnvelope;
        l.fastEnvelope = m.fastEnvelope;
        l.previousSecondValue = m.previousSecondValue;
    }
} // namespace

bool ZolvanProcessor::sameParameterValue (const std::atomic<float>* a, const std::atomic<float>* b) noexcept
{
    return a == nullptr || b == nullptr || juce::exactlyEqual (a->load(), b->load());
}

bool ZolvanProcessor::channelSetsMatch() const noexcept
{
    for (size_t i = 0; i < channelParameterIds.size(); ++i)
        if (! sameParameterValue (channelParameters[0].values[i], channelParameters[1].values[i]))
            return false;
    return true;
}

void ZolvanProcessor::checkLayout (int mode, int channels)
{
    if (lastStereoMode < 0)
    {
        lastStereoMode = mode;
        return;
    }
    if (mode == lastStereoMode || layoutFadeRemaining > 0)
        return; // a change during a crossfade waits for its end

    const auto from = layoutOf (lastStereoMode, channels);
    const auto to = layoutOf (mode, channels);
    if (from != to)
    {
        previousStereoMode = lastStereoMode;
        migrateLayoutState (from, to);
    }
    lastStereoMode = mode;
}

void ZolvanProcessor::startPathCrossfade()
{
    copyPath.channelDsp = mainPath.channelDsp;
    for (size_t c = 0; c < 2; ++c)
    {
        copyPath.lookaheadRings[c].copyFrom (mainPath.lookaheadRings[c]);
        copyPath.detectorDelayRings[c].copyFrom (mainPath.detectorDelayRings[c]);
        copyPath.soloDelayRings[c].copyFrom (mainPath.soloDelayRings[c]);
    }
    copyPath.grTraceEnvelope = mainPath.grTraceEnvelope;
    copyRouting = routingInForce;
    layoutFadeRemaining = layoutFadeLength;
}

void ZolvanProcessor::checkMixRouting()
{
    // The switches move the dry tap, the blend law and where the dynamic EQ and tone section sit:
    // the copy path plays the old switches out while the main path takes the new ones.
    const auto wanted = readMixRouting();
    if (wanted == routingInForce)
        return;
    if (lastStereoMode < 0)
    {
        routingInForce = wanted; // the first block after preparation: nothing plays yet to fade from
        return;
    }
    if (layoutFadeRemaining > 0)
        return;
    previousStereoMode = lastStereoMode;
    startPathCrossfade();
    routingInForce = wanted;
}

void ZolvanProcessor::migrateLayoutState (int fromLayout, int toLayout)
{
    // 1. The copy path takes the state exactly as it is and plays the old layout out.
    startPathCrossfade();

    // 2. Roles of the slots.
    const auto fromLinked = fromLayout == linkedLayout;
    const auto toLinked = toLayout == linkedLayout;
    const auto fromDual = ! fromLinked;
    const auto toDual = ! toLinked;
    const Converter convert{fromLayout == midSideLayout, toLayout == midSideLayout};

    auto& copyA = copyPath.channelDsp[0];
    auto& copyB = copyPath.channelDsp[1];
    auto& mainA = mainPath.channelDsp[0];
    auto& mainB = mainPath.channelDsp[1];
    const Slot old1{copyA, 0};
    const Slot old2 = fromLinked ? Slot{copyA, 1} : Slot{copyB, 0};
    const Slot new1{mainA, 0};
    const Slot new2 = toLinked ? Slot{mainA, 1} : Slot{mainB, 0};

    // 3-4. Linear states.
    convertLinearStates (old1, old2, new1, new2, convert);

    // 5. Delay rings: the delays continue seamlessly from the converted contents.
    const auto convertRings = [&] (std::array<DelayRing, 2>& main, const std::array<DelayRing, 2>& copy)
    {
        const auto n = std::min (main[0].data.size(), main[1].data.size());
        for (size_t j = 0; j < n && j < copy[0].data.size() && j < copy[1].data.size(); ++j)
            convert (copy[0].data[j], copy[1].data[j], main[0].data[j], main[1].data[j]);
    };
    convertRings (mainPath.lookaheadRings, copyPath.lookaheadRings);
    convertRings (mainPath.detectorDelayRings, copyPath.detectorDelayRings);
    convertRings (mainPath.soloDelayRings, copyPath.soloDelayRings);

    // 6. Level states are envelopes: carried over, not converted.
    const auto setsMatch = channelSetsMatch();
    if (convert.fromMidSide != convert.toMidSide && setsMatch)
    {
        for (const auto& target : {new1, new2})
        {
            for (size_t b = 0; b < 3; ++b)
            {
                const auto& band1 = old1.set.dynamicEq.bands[2 * b + old1.slot];
                const auto& band2 = old2.set.dynamicEq.bands[2 * b + old2.slot];
                copyDynamicEqBandDetector (target.set.dynamicEq.bands[2 * b + target.slot], band2.envelope > band1.envelope ? band2 : band1);
            }
            const auto& shaper1 = old1.set.transientShaper.channels[old1.slot];
            const auto& shaper2 = old2.set.transientShaper.channels[old2.slot];
            target.set.transientShaper.channels[target.slot] = shaper2.slowEnv > shaper1.slowEnv ? shaper2 : shaper1;
            target.set.compressor.level.channels[target.slot].meanSquare = std::max (old1.set.compressor.level.channels[old1.slot].meanSquare,
                                                                                     old2.set.compressor.level.channels[old2.slot].meanSquare);
        }
    }
    else
    {
        copyDynamicEqDetectorState (new2.set.dynamicEq, (int) new2.slot, old2.set.dynamicEq, (int) old2.slot);
        new2.set.transientShaper.channels[new2.slot] = old2.set.transientShaper.channels[old2.slot];
        new2.set.compressor.level.channels[new2.slot].meanSquare = old2.set.compressor.level.channels[old2.slot].meanSquare;

        if (fromDual && toLinked)
        {
            const auto& louder = copyB.transientShaper.channels[0].slowEnv > copyA.transientShaper.channels[0].slowEnv
                                     ? copyB.transientShaper.channels[0]
                                     : copyA.transientShaper.channels[0];
            mainA.transientShaper.channels[0] = louder;
            mainA.transientShaper.channels[1] = louder;
        }
    }

    // 7. The gain computer's reduction.
    if (fromLinked && toDual)
        copyGainComputerLevels (mainB, copyA);
    else if (fromDual && setsMatch)
    {
        const auto& louder = copyB.compressor.gainComputer.gainReductionDb > copyA.compressor.gainComputer.gainReductionDb ? copyB : copyA;
        copyGainComputerLevels (mainA, louder);
        if (toDual)
            copyGainComputerLevels (mainB, louder);
    }

    // 8. In the dual layouts each set runs on its first slot; the second follows it.
    if (toDual)
    {
        for (auto* dsp : {&mainA, &mainB})
        {
            dsp->lastOutput[1] = dsp->lastOutput[0];
            auto& level = dsp->compressor.level;
            level.channels[1] = level.channels[0];
            level.selectiveLowPass[1].z1 = level.selectiveLowPass[0].z1;
            level.selectiveLowPass[1].z2 = level.selectiveLowPass[0].z2;
        }
    }
}
} // namespace zolvan
