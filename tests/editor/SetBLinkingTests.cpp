// Set B follows set A in the linked stereo modes while the window is open: at once
// on the message thread, through the pending masks from any other thread, re-synced
// after a state load, and never in the dual modes.
#include "editor/SetBLinking.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <map>
#include <thread>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
/** Counts the value changes each parameter reports, whoever wrote them. */
class WriteCounter : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens on every parameter of the processor, so it also counts writes made by SetBLinking's
    // mirroring, not only the test's own; it must be destroyed before the processor it holds by
    // reference.
    explicit WriteCounter (ZolvanProcessor& p) :
        processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // Detaches from the same parameter list it attached to, so no parameter keeps calling into a
    // counter that has gone.
    ~WriteCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Uses find rather than operator[] so asking about a parameter never written returns 0 without
    // adding an entry.
    int count (const juce::String& id) const
    {
        const auto it = writes.find (id);
        return it == writes.end() ? 0 : it->second;
    }

    // Sum over all parameters that changed since the last clear; 0 means no parameter was written
    // at all.
    int total() const
    {
        int n = 0;
        for (const auto& [id, count] : writes)
            n += count;
        return n;
    }

    void clear() { writes.clear(); }

private:
    // The index is a position in getParameters(); parameters without an ID are skipped, and the
    // first change of an ID creates its entry at 0 before the increment.
    void parameterValueChanged (int index, float) override
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            ++writes[withId->getParameterID()];
    }
    void parameterGestureChanged (int, bool) override {}

    ZolvanProcessor& processor;
    std::map<juce::String, int> writes;
};

// Runs the write on a new thread and joins it, so the change reaches the linking from a thread
// other than the message thread and is complete when this returns; capturing by reference holds
// only because of the join.
void setOffMessageThread (ZolvanProcessor& p, const juce::String& id, float plain)
{
    std::thread ([&]
                 { setPlain (p, id, plain); })
        .join();
}

// The enum's integer value is the plain value of the stereoMode parameter.
void setMode (ZolvanProcessor& p, StereoMode mode) { setPlain (p, ids::stereoMode, (float) mode); }

/** Every linked and unlinked control of set B set apart from its set-A twin. */
void spreadSets (ZolvanProcessor& p)
{
    // Collects every twin pair to test: the linked IDs, the unlinked band IDs, and the side-chain
    // EQ controls, for example "scEqFreq" with band 1 giving "scEqFreq1", whose twin is
    // "scEqFreq1B".
    auto all = getLinkedParameterIds();
    all.addArray (getUnlinkedDeqBandIds());
    for (int band = 1; band <= 4; ++band)
        for (const char* base : {"scEqFreq", "scEqGain", "scEqQ"})
            all.add (base + juce::String (band));

    // Set A goes to normalised 0.25 and set B to 0.75, so any copy in either direction shows up as
    // the two becoming equal.
    for (const auto& id : all)
    {
        p.apvts.getParameter (id)->setValueNotifyingHost (0.25f);
        p.apvts.getParameter (id + "B")->setValueNotifyingHost (0.75f);
    }
}

// Compares normalised values exactly: a copied value must match bit for bit.
bool twinsEqual (ZolvanProcessor& p, const juce::String& id)
{
    return juce::exactlyEqual (p.apvts.getParameter (id)->getValue(), p.apvts.getParameter (id + "B")->getValue());
}
} // namespace

TEST (SetBLinking, messageThreadChangesMirrorBothWaysWithOneWriteEachAndNoEcho)
{
    ZolvanProcessor p;
    SetBLinking linking (p);
    WriteCounter counter (p);

    // One write on each twin shows the mirror into set B did not bounce back as a second write to
    // set A.
    setPlain (p, "threshold", -31.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "thresholdB"), -31.0f);
    EXPECT_EQ (counter.count ("threshold"), 1);
    EXPECT_EQ (counter.count ("thresholdB"), 1);

    counter.clear();
    setPlain (p, "ratioB", 4.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "ratio"), 4.0f);
    // Exactly two writes, ratioB and its mirror ratio, in the B-to-A direction too.
    EXPECT_EQ (counter.total(), 2);

    // Unlinked band controls stay per set.
    setPlain (p, "deqLfFreq", 200.0f);
    EXPECT_NE (rawValue (p, "deqLfFreqB"), 200.0f);
    // A change on the message thread is applied at once, so neither pending mask holds a bit.
    EXPECT_EQ (linking.pendingMirrorFromA.load() | linking.pendingMirrorFromB.load(), 0u);
}

TEST (SetBLinking, dualModesMirrorNothingAndQueueNothing)
{
    for (const auto mode : {StereoMode::dualMono, StereoMode::midSide})
    {
        ZolvanProcessor p;
        setMode (p, mode);
        SetBLinking linking (p);

        setPlain (p, "threshold", -31.0f);
        setOffMessageThread (p, "ratioB", 4.0f);
        EXPECT_NE (rawValue (p, "thresholdB"), -31.0f);
        EXPECT_EQ (linking.pendingMirrorFromA.load() | linking.pendingMirrorFromB.load(), 0u);
        // With nothing queued, a tick in a dual mode leaves set A untouched.
        linking.consumePendingMirrors();
        EXPECT_NE (rawValue (p, "ratio"), 4.0f);
    }
}

TEST (SetBLinking, offThreadChangesSetOnlyTheirBitAndTheTickAppliesThem)
{
    ZolvanProcessor p;
    SetBLinking linking (p);

    setOffMessageThread (p, "ratioB", 4.0f); // "ratio" is bit 5
    EXPECT_EQ (linking.pendingMirrorFromB.load(), 1u << 5);
    EXPECT_EQ (linking.pendingMirrorFromA.load(), 0u);
    EXPECT_NE (rawValue (p, "ratio"), 4.0f);

    // The tick applies the queued bit and clears the mask.
    linking.consumePendingMirrors();
    EXPECT_FLOAT_EQ (rawValue (p, "ratio"), 4.0f);
    EXPECT_EQ (linking.pendingMirrorFromB.load(), 0u);

    // Both twins moved within one tick: set A's value wins.
    setOffMessageThread (p, "toneShape", 1.0f); // bit 22
    setOffMessageThread (p, "toneShapeB", 0.0f);
    std::thread ([&]
                 { p.apvts.getParameter ("attackB")->setValueNotifyingHost (0.5f); })
        .join(); // bit 2
    // Set A's toneShape write queued only its own bit; set B's mask holds both its toneShape bit
    // and its attack bit.
    EXPECT_EQ (linking.pendingMirrorFromA.load(), 1u << 22);
    EXPECT_EQ (linking.pendingMirrorFromB.load(), (1u << 22) | (1u << 2));
    // With bit 22 in both masks, set A's value 1.0 reaches both twins; attack, queued from set B
    // alone, is copied to set A.
    linking.consumePendingMirrors();
    EXPECT_FLOAT_EQ (rawValue (p, "toneShapeB"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "toneShape"), 1.0f);
    EXPECT_TRUE (twinsEqual (p, "attack"));
}

TEST (SetBLinking, offThreadNotificationAllocatesNothing)
{
    ZolvanProcessor p;
    SetBLinking linking (p);
    // The reference to the listener base lets the test call parameterChanged directly, as an
    // off-thread notification would.
    juce::AudioProcessorValueTreeState::Listener& listener = linking;
    const juce::String id ("makeupB");

    // Starts non-zero so a thread that never stored its count fails the check.
    size_t allocations = 1;
    std::thread ([&]
                 {
        // Only the listener call is counted, not the thread's own startup.
        ScopedAllocationCounter counter;
        listener.parameterChanged (id, 3.0f);
        allocations = counter.allocations(); })
        .join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (linking.pendingMirrorFromB.load(), 1u << 1);
}

TEST (SetBLinking, stereoModeChoiceCopiesBeforeTheModeChanges)
{
    struct Case
    {
        StereoMode from, to;
        bool linkedCopied, bandsCopied, modeWritten;
    };
    // Each row gives the expected copying and whether the mode is written; choosing the mode
    // already set writes nothing and returns false.
    const Case cases[] = {
        {StereoMode::stereo, StereoMode::dualMono, true, true, true},
        {StereoMode::summedSc, StereoMode::midSide, true, true, true},
        {StereoMode::dualMono, StereoMode::midSide, false, false, true},
        {StereoMode::midSide, StereoMode::summedSc, true, false, true},
        {StereoMode::dualMono, StereoMode::stereo, true, false, true},
        {StereoMode::stereo, StereoMode::summedSc, false, false, true},
        {StereoMode::dualMono, StereoMode::dualMono, false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << (int) c.from << " to " << (int) c.to);
        ZolvanProcessor p;
        // The sets are spread while in a dual mode, where nothing is mirrored, and the start mode
        // is set before the linking exists.
        setMode (p, StereoMode::dualMono);
        spreadSets (p);
        setMode (p, c.from);
        SetBLinking linking (p);

        // What set B held at the moment "stereoMode" changed.
        bool thresholdEqualAtSwitch = false, bandEqualAtSwitch = false;
        // Records the twins' state at the moment stereoMode changes, showing that any copy
        // happened before the mode write rather than after.
        struct ModeWatch : juce::AudioProcessorValueTreeState::Listener
        {
            std::function<void()> onChange;
            void parameterChanged (const juce::String&, float) override { onChange(); }
        } watch;
        watch.onChange = [&]
        {
            thresholdEqualAtSwitch = twinsEqual (p, "threshold");
            bandEqualAtSwitch = twinsEqual (p, "scEqQ4");
        };
        p.apvts.addParameterListener (ids::stereoMode, &watch);
        // Created after setup, so it counts only the writes made by applyStereoModeChoice.
        WriteCounter counter (p);

        EXPECT_EQ (linking.applyStereoModeChoice ((int) c.to), c.modeWritten);
        p.apvts.removeParameterListener (ids::stereoMode, &watch);

        EXPECT_EQ (p.getStereoMode(), (int) c.to);
        EXPECT_EQ (counter.count (ids::stereoMode), c.modeWritten ? 1 : 0);
        // The watch fires only when the mode is written, so its flags mean something only then.
        if (c.modeWritten)
        {
            EXPECT_EQ (thresholdEqualAtSwitch, c.linkedCopied);
            EXPECT_EQ (bandEqualAtSwitch, c.bandsCopied);
        }
        for (const auto& id : getLinkedParameterIds())
            EXPECT_EQ (twinsEqual (p, id), c.linkedCopied) << id;
        for (const auto& id : getUnlinkedDeqBandIds())
            EXPECT_EQ (twinsEqual (p, id), c.bandsCopied) << id;
        // A copied band is written once; an uncopied one not at all.
        EXPECT_EQ (counter.count ("scEqFreq1B"), c.bandsCopied ? 1 : 0);
    }
}

TEST (SetBLinking, stateLoadMirrorsNothingWhileLoadingAndResyncsOnTheNextTick)
{
    ZolvanProcessor source;
    // The source has no linking attached, so its twins keep different values in the saved state.
    source.apvts.getParameter ("attack")->setValueNotifyingHost (0.2f);
    source.apvts.getParameter ("attackB")->setValueNotifyingHost (0.8f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    ZolvanProcessor p;
    SetBLinking linking (p);
    // Loading writes parameters while the linking listens; set B must keep the loaded 0.8 rather
    // than receive set A's value.
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FALSE (twinsEqual (p, "attack"));
    EXPECT_NEAR (p.apvts.getParameter ("attackB")->getValue(), 0.8f, 1e-6f);

    linking.consumePendingMirrors();
    EXPECT_TRUE (twinsEqual (p, "attack"));

    // Once re-synced, a further tick writes nothing.
    WriteCounter counter (p);
    // After the resync the twins already agree, so a further tick has nothing to write.
    linking.consumePendingMirrors();
    EXPECT_EQ (counter.total(), 0);
}

TEST (SetBLinking, twinIds)
{
    // The twin ID adds or removes the trailing "B".
    EXPECT_EQ (getTwinParameterId ("ratio"), "ratioB");
    EXPECT_EQ (getTwinParameterId ("ratioB"), "ratio");
    EXPECT_EQ (getTwinParameterId ("scEqFreq1"), "scEqFreq1B");
    EXPECT_EQ (getLinkedParameterIds().size(), SetBLinking::numLinked);

    ZolvanProcessor p;
    // Every linked and unlinked ID has a twin that the processor actually declares.
    for (const auto& id : getLinkedParameterIds())
        EXPECT_NE (p.apvts.getParameter (getTwinParameterId (id)), nullptr) << id;
    for (const auto& id : getUnlinkedDeqBandIds())
        EXPECT_NE (p.apvts.getParameter (getTwinParameterId (id)), nullptr) << id;
}
