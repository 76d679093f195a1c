/*
 * Turns one channel set's cached parameter atomics into a plain ChannelSettings snapshot for a
 * block. channelParameterIds holds the parameter IDs in the same order as
 * ChannelParameterSet::Index, so one index names both an ID and its pointer slot.
 * readChannelSettings loads every slot and converts it: decibel gains become linear factors,
 * choice parameters become indices and switches become bools. A null pointer yields a fallback,
 * which is either the snapshot's default or zero.
 */
#include "ChannelSettings.h"

#include "Parameters.h"

#include <cmath>

namespace zolvan
{
// Each string must sit at the position of its Index enumerator, since parameter lookups and
// pointer slots share that index.
const std::array<const char*, ChannelParameterSet::count> channelParameterIds{
    "input",
    "makeup",
    "threshold",
    "attack",
    "release",
    "grLimit",
    "mix",
    "scHpf",
    "transient",
    "toneLfDb",
    "toneMfDb",
    "toneHfDb",
    "ratio",
    "releaseMode",
    "scEqFreq1",
    "scEqFreq2",
    "scEqFreq3",
    "scEqFreq4",
    "scEqGain1",
    "scEqGain2",
    "scEqGain3",
    "scEqGain4",
    "scEqQ1",
    "scEqQ2",
    "scEqQ3",
    "scEqQ4",
    "deqLfAmt",
    "deqMfAmt",
    "deqHfAmt",
    "deqLfFreq",
    "deqMfFreq",
    "deqHfFreq",
    "deqLfRange",
    "deqMfRange",
    "deqHfRange",
    "deqLfSpeed",
    "deqMfSpeed",
    "deqHfSpeed",
    "deqLfScSrc",
    "deqMfScSrc",
    "deqHfScSrc",
    "detTap",
    "lowThd",
    "detMode",
    "scSource",
    "scDest",
    "toneShape",
};

void readChannelSettings (const ChannelParameterSet& set, ChannelSettings& out) noexcept
{
    using P = ChannelParameterSet;
    // A default-constructed snapshot supplies the fallbacks for fields whose default is not zero.
    const ChannelSettings defaults;

    // A missing parameter cannot happen with our own layout; reading it as the
    // default keeps a mismatched build from dereferencing null on the audio thread.
    const auto raw = [&set] (P::Index i, float fallback)
    {
        const auto* p = set.values[(size_t) i];
        // Relaxed loads read each value on its own; two parameters are not guaranteed to come from
        // the same host update.
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    };
    const auto real = [&] (P::Index i, double fallback)
    { return static_cast<double> (raw (i, static_cast<float> (fallback))); };
    // Converts decibels to a linear factor: 6 dB gives 10^0.3 ≈ 1.995, and a null pointer reads as
    // 0 dB, giving 1.0.
    const auto gain = [&] (P::Index i)
    { return std::pow (10.0, real (i, 0.0) / 20.0); };
    const auto choice = [&] (P::Index i, int count, int fallback)
    { return choiceIndexFromRaw (raw (i, static_cast<float> (fallback)), count); };
    const auto flag = [&] (P::Index i, bool fallback)
    { return flagFromRaw (raw (i, fallback ? 1.0f : 0.0f)); };

    out.inputGain = gain (P::input);
    out.makeupGain = gain (P::makeup);
    out.thresholdDb = real (P::threshold, defaults.thresholdDb);
    out.attackKnob = real (P::attack, defaults.attackKnob);
    out.releaseKnob = real (P::release, defaults.releaseKnob);
    out.grLimit = real (P::grLimit, defaults.grLimit);
    out.mix = real (P::mix, defaults.mix);
    out.scHpfHz = real (P::scHpf, defaults.scHpfHz);

    // Each quantity's four band slots are consecutive in the enum, so P::scEqFreq1 + 2 is
    // P::scEqFreq3.
    for (int b = 0; b < 4; ++b)
    {
        out.scEqFreqHz[(size_t) b] = real (static_cast<P::Index> (P::scEqFreq1 + b), 0.0);
        out.scEqGainDb[(size_t) b] = real (static_cast<P::Index> (P::scEqGain1 + b), 0.0);
        out.scEqQ[(size_t) b] = real (static_cast<P::Index> (P::scEqQ1 + b), 0.0);
    }

    // The dynamic-EQ enumerators are grouped by quantity in LF, MF, HF order, so P::deqLfAmt + 1
    // is the MF amount.
    for (int b = 0; b < 3; ++b)
    {
        auto& band = out.deqBands[(size_t) b];
        const DeqBandSettings fallback;
        band.amount = real (static_cast<P::Index> (P::deqLfAmt + b), fallback.amount);
        band.freqHz = real (static_cast<P::Index> (P::deqLfFreq + b), fallback.freqHz);
        band.rangeDb = real (static_cast<P::Index> (P::deqLfRange + b), fallback.rangeDb);
        band.speed = choice (static_cast<P::Index> (P::deqLfSpeed + b), 3, fallback.speed);
        out.deqScSrcExternal[(size_t) b] = flag (static_cast<P::Index> (P::deqLfScSrc + b), false);
    }

    out.toneLfDb = real (P::toneLfDb, 0.0);
    out.toneMfDb = real (P::toneMfDb, 0.0);
    out.toneHfDb = real (P::toneHfDb, 0.0);
    out.scSourceExternal = flag (P::scSource, false);
    out.scDest = choice (P::scDest, 3, 0);
    out.toneFocus = flag (P::toneShape, true);
    out.transient = real (P::transient, 0.0);
    // The choice count is taken from ratioValues so the index always stays within that table.
    out.ratioIndex = choice (P::ratio, static_cast<int> (ratioValues.size()), defaults.ratioIndex);
    out.releaseMode = choice (P::releaseMode, 3, 0);
    out.detTap = choice (P::detTap, 2, 0);
    out.lowThd = choice (P::lowThd, 3, defaults.lowThd);
    out.detMode = choice (P::detMode, 2, 0);
}
} // namespace zolvan
