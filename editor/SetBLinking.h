#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace zolvan
{
class ZolvanProcessor;

/** The 23 controls that set B shares with set A in the linked stereo modes; the
    position of an ID is its bit in the pending-mirror masks. */
juce::StringArray getLinkedParameterIds();

/** The dynamic-EQ band controls that stay separate per set, copied from A to B only
    when the window switches from a linked to a dual mode. */
const juce::StringArray& getUnlinkedDeqBandIds();

/** The other set's ID: without the trailing "B" for a set-B ID, with it for a set-A ID. */
juce::String getTwinParameterId (const juce::String& id);

/** While the window is open, keeps set B's linked controls equal to their set-A twins
    in "Stereo" and "Summed S/C", in both directions.

    A change on the message thread is mirrored at once. A change on any other thread
    (host automation arrives on the audio thread) only sets its bit in one of two
    masks, which the editor's tick consumes with `consumePendingMirrors`. */
class SetBLinking : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numLinked = 23;

    /** Constructed on the message thread, by the window. */
    explicit SetBLinking (ZolvanProcessor& processor);
    ~SetBLinking() override;

    /** Writes the twin of `id` to the same plain value, unless it already holds it. */
    void mirrorLinkedParameter (const juce::String& id, float plainValue);

    /** Every linked set-A value written to its twin. */
    void copyLinkedParametersAToB();

    /** Every unlinked dynamic-EQ band and side-chain EQ value of set A written to its twin. */
    void copyUnlinkedBandParametersAToB();

    /** The window's own stereo-mode change: copies between the sets where the change
        crosses between the linked and the dual modes, then writes "stereoMode".
        Returns false when `newIndex` is the mode already in force. */
    bool applyStereoModeChoice (int newIndex);

    /** The editor's tick: applies the requests queued by other threads (set A wins
        where both twins changed), and re-syncs set B after a state was applied. */
    void consumePendingMirrors();

    /** Called on whatever thread changed a linked control or its twin. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Bit i set: linked control i changed off the message thread, in set A or in set B. */
    std::atomic<uint32_t> pendingMirrorFromA{0}, pendingMirrorFromB{0};

private:
    bool isLinkingSuspended() const noexcept;
    void writeNormalised (juce::RangedAudioParameter& parameter, float normalised);
    void copyAToB (const juce::StringArray& ids);

    ZolvanProcessor& processor;
    // The framework's own message-thread test takes a mutex; the audio thread compares ids.
    const juce::Thread::ThreadID messageThreadId = juce::Thread::getCurrentThreadId();
    juce::StringArray linkedParameterIds;
    std::array<juce::String, numLinked> linkedTwinIds;
    bool isMirroring = false;
    int lastStateGeneration = 0;
};
} // namespace zolvan
