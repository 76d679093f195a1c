/*
 * Keeps the 23 linked set-A controls and their "B" twins equal while linking is not suspended. The
 * constructor listens to both IDs of each pair. A change on the message thread is mirrored at
 * once, guarded by `isMirroring`. A change on any other thread sets a bit in `pendingMirrorFromA`
 * or `pendingMirrorFromB`, and `consumePendingMirrors` drains those bits on the next tick. That
 * same tick copies A to B again whenever the processor's `stateGeneration` has moved.
 * `applyStereoModeChoice` copies the sets across when the mode crosses the dual-mode boundary.
 */
#include "SetBLinking.h"

#include "../processor/ZolvanProcessor.h"

namespace zolvan
{
// The order of this list is the bit order in the pending masks, so "ratio" at index 5 is bit 0x20.
// Its length must equal `numLinked`, which the constructor asserts, and it must stay within 32
// bits.
juce::StringArray getLinkedParameterIds()
{
    return {"input", "makeup", "attack", "release", "releaseMode", "ratio", "mix", "scHpf",
            "grLimit", "threshold", "deqLfAmt", "deqMfAmt", "deqHfAmt", "transient", "toneLfDb",
            "toneMfDb", "toneHfDb", "detTap", "lowThd", "detMode", "scSource", "scDest", "toneShape"};
}

// Built once, on first call. The caller in this file copies it before appending to it.
const juce::StringArray& getUnlinkedDeqBandIds()
{
    static const juce::StringArray ids{"deqLfFreq", "deqLfRange", "deqLfSpeed", "deqLfScSrc",
                                       "deqMfFreq", "deqMfRange", "deqMfSpeed", "deqMfScSrc",
                                       "deqHfFreq", "deqHfRange", "deqHfSpeed", "deqHfScSrc"};
    return ids;
}

juce::String getTwinParameterId (const juce::String& id)
{
    // No set-A ID ends in a capital B, so the suffix alone tells the sets apart.
    return id.endsWith ("B") ? id.dropLastCharacters (1) : id + "B";
}

// The last generation is taken from the processor at construction, so the first tick re-copies
// only if a state was applied after the window opened.
SetBLinking::SetBLinking (ZolvanProcessor& p) :
    processor (p),
    linkedParameterIds (getLinkedParameterIds()),
    lastStateGeneration (p.stateGeneration.load())
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (linkedParameterIds.size() == numLinked);

    for (int i = 0; i < numLinked; ++i)
    {
        // The twin IDs are built here, once, so the off-thread path of `parameterChanged` only
        // compares ready strings.
        linkedTwinIds[(size_t) i] = linkedParameterIds[i] + "B";
        processor.apvts.addParameterListener (linkedParameterIds[i], this);
        processor.apvts.addParameterListener (linkedTwinIds[(size_t) i], this);
    }
}

// Removes every listener the constructor added, so the state holds no pointer to this object
// afterwards.
SetBLinking::~SetBLinking()
{
    for (int i = 0; i < numLinked; ++i)
    {
        processor.apvts.removeParameterListener (linkedParameterIds[i], this);
        processor.apvts.removeParameterListener (linkedTwinIds[(size_t) i], this);
    }
}

// Suspended while a state is loading, or when the stereo mode index is `dualMono` or above;
// changes in those states are dropped, not queued.
bool SetBLinking::isLinkingSuspended() const noexcept
{
    return processor.isLoadingState.load() || processor.getStereoMode() >= static_cast<int> (StereoMode::dualMono);
}

// Runs on whatever thread changed the parameter, the host's audio thread included: off
// the message thread it builds no string, looks nothing up by name and only sets a bit.
void SetBLinking::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (isLinkingSuspended())
        return;

    if (juce::Thread::getCurrentThreadId() == messageThreadId)
    {
        // A callback that arrives while `writeNormalised` is writing comes from our own write and
        // is not mirrored back.
        if (! isMirroring)
            mirrorLinkedParameter (parameterID, newValue);
        return;
    }

    // The last character selects which array is searched, so each call makes at most 23
    // comparisons.
    const bool isB = parameterID.getLastCharacter() == 'B';
    for (int i = 0; i < numLinked; ++i)
    {
        if (parameterID == (isB ? linkedTwinIds[(size_t) i] : linkedParameterIds[i]))
        {
            (isB ? pendingMirrorFromB : pendingMirrorFromA).fetch_or (1u << i);
            return;
        }
    }
}

void SetBLinking::writeNormalised (juce::RangedAudioParameter& parameter, float normalised)
{
    // Restores the previous flag on exit, including an early exit.
    const juce::ScopedValueSetter<bool> mirroring (isMirroring, true);
    parameter.setValueNotifyingHost (normalised);
}

void SetBLinking::mirrorLinkedParameter (const juce::String& id, float plainValue)
{
    auto* twin = processor.apvts.getParameter (getTwinParameterId (id));
    if (twin == nullptr)
        return;

    const auto& range = twin->getNormalisableRange();
    // The plain value is clamped and snapped to the twin's range before being normalised.
    const auto target = range.convertTo0to1 (range.snapToLegalValue (plainValue));

    // An echo of our own write finds the twin already there, so A -> B -> A stops here.
    if (std::abs (twin->getValue() - target) < 1.0e-6f)
        return;

    writeNormalised (*twin, target);
}

// Pairs each ID with the same ID plus "B"; a pair with either side missing is skipped. The
// normalised value is copied as is.
void SetBLinking::copyAToB (const juce::StringArray& ids)
{
    for (const auto& id : ids)
    {
        auto* a = processor.apvts.getParameter (id);
        auto* b = processor.apvts.getParameter (id + "B");
        if (a != nullptr && b != nullptr)
            writeNormalised (*b, a->getValue());
    }
}

void SetBLinking::copyLinkedParametersAToB()
{
    copyAToB (linkedParameterIds);
}

void SetBLinking::copyUnlinkedBandParametersAToB()
{
    // Copies the 12 dynamic-EQ IDs, then adds "scEqFreq1" through "scEqQ4" (4 bands × 3), for 24
    // IDs in total.
    auto ids = getUnlinkedDeqBandIds();
    for (int band = 1; band <= 4; ++band)
        for (const char* base : {"scEqFreq", "scEqGain", "scEqQ"})
            ids.add (base + juce::String (band));
    copyAToB (ids);
}

bool SetBLinking::applyStereoModeChoice (int newIndex)
{
    const auto current = processor.getStereoMode();
    if (newIndex == current)
        return false;

    const auto dualFrom = current >= static_cast<int> (StereoMode::dualMono);
    const auto dualTo = newIndex >= static_cast<int> (StereoMode::dualMono);

    // Both copies run while the old mode is still in force, so set B starts the new
    // mode from set A's settings.
    if (dualFrom != dualTo)
    {
        // Leaving a dual mode copies only the linked controls; set B's band controls keep their
        // values.
        copyLinkedParametersAToB();
        if (dualTo)
            copyUnlinkedBandParametersAToB();
    }

    if (auto* mode = processor.apvts.getParameter (ids::stereoMode))
    {
        const auto& range = mode->getNormalisableRange();
        // Writes the parameter directly, without `isMirroring`.
        mode->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) newIndex)));
    }
    return true;
}

void SetBLinking::consumePendingMirrors()
{
    if (isLinkingSuspended())
    {
        // Requests queued while suspended are thrown away. Moving the generation forward stops the
        // state load that caused the suspension from triggering a copy later.
        pendingMirrorFromA.exchange (0);
        pendingMirrorFromB.exchange (0);
        lastStateGeneration = processor.stateGeneration.load();
        return;
    }

    // `exchange` reads and clears each mask in one step, so a bit set after this read waits for
    // the next tick.
    const auto fromA = pendingMirrorFromA.exchange (0);
    const auto fromB = pendingMirrorFromB.exchange (0);

    // Reads the source's current value, not the value it had when it changed, so several changes
    // between ticks produce one write of the latest value. Returns false when the ID is not found.
    const auto mirrorFrom = [this] (const juce::String& id)
    {
        if (auto* source = processor.apvts.getParameter (id))
        {
            const auto& range = source->getNormalisableRange();
            const auto v = juce::jlimit (0.0f, 1.0f, source->getValue());
            mirrorLinkedParameter (id, range.snapToLegalValue (range.convertFrom0to1 (v)));
            return true;
        }
        return false;
    };

    if ((fromA | fromB) != 0)
    {
        for (int i = 0; i < numLinked; ++i)
        {
            const auto bit = 1u << i;
            // When both twins changed, A is mirrored and `continue` skips B. If A's lookup fails,
            // B is mirrored instead.
            if ((fromA & bit) != 0 && mirrorFrom (linkedParameterIds[i]))
                continue;
            if ((fromB & bit) != 0)
                mirrorFrom (linkedTwinIds[(size_t) i]);
        }
    }

    const auto generation = processor.stateGeneration.load();
    if (generation != lastStateGeneration)
    {
        lastStateGeneration = generation;
        // Runs after the queued mirrors, so after a state load set A's values win.
        copyLinkedParametersAToB();
    }
}
} // namespace zolvan
