// A damaged project file must never take the host down: component states with
// broken trailers, lengths and truncations go through a real VST3 host.
#include "ComponentChunk.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zolvan::host;

namespace
{
void writeUint64 (juce::MemoryBlock& block, size_t offset, juce::uint64 value)
{
    value = juce::ByteOrder::swapIfBigEndian (value);
    block.copyFrom (&value, (int) offset, sizeof (value));
}
} // namespace

TEST (DamagedState, brokenComponentChunksAreSurvived)
{
    juce::String error;
    auto plugin = loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The chunk holds a threshold of -5 dB; before each restore the threshold is moved to a
    // marker that only a refused chunk leaves in place, with the rest of the state.
    auto* threshold = findParameter (*plugin, "threshold");
    ASSERT_NE (threshold, nullptr);
    ASSERT_TRUE (setPlainValue (*plugin, "threshold", -5.0f));
    const auto saved = threshold->getValue();
    const auto chunk = componentChunk (*plugin);
    ASSERT_GT (chunk.getSize(), 40u);
    const auto identifierSize = std::strlen ("JUCEPrivateData");
    const auto lengthOffset = chunk.getSize() - identifierSize - sizeof (juce::uint64);

    struct Case
    {
        juce::String name;
        juce::MemoryBlock block;
        bool applied;
    };
    std::vector<Case> cases;
    // A trailer whose length field points outside the chunk cannot be split off: refused.
    for (const juce::uint64 length : {~(juce::uint64) 0, (juce::uint64) chunk.getSize(), (juce::uint64) chunk.getSize() - 20, (juce::uint64) 1 << 40})
    {
        auto broken = chunk;
        writeUint64 (broken, lengthOffset, length);
        cases.push_back ({"trailer length " + juce::String (length), broken, false});
    }
    // Only the trailer survives, or a chunk cut short inside the XML.
    cases.push_back ({"only the trailer", {static_cast<const char*> (chunk.getData()) + lengthOffset, chunk.getSize() - lengthOffset}, false});
    cases.push_back ({"cut in half", {chunk.getData(), chunk.getSize() / 2}, false});
    // A blob whose own length field claims far more than there is: the XML there is read.
    {
        auto broken = chunk;
        static_cast<char*> (broken.getData())[7] = 0x7f;
        cases.push_back ({"blob length beyond the end", broken, true});
    }
    cases.push_back ({"intact", chunk, true});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlainValue (*plugin, "threshold", -37.0f);
        const auto marker = threshold->getValue();
        ASSERT_NE (marker, saved);
        const auto before = componentChunk (*plugin);

        restoreComponentChunk (*plugin, c.block);
        EXPECT_EQ (threshold->getValue(), c.applied ? saved : marker);
        EXPECT_EQ (componentChunk (*plugin), c.applied ? chunk : before);
    }

    // Still alive and still processing.
    auto audio = makeSine (2, 4096, 48000.0, 1000.0, -12.0f);
    render (*plugin, audio, 512);
    EXPECT_GT (peakDb (audio, 0, 2048), -20.0f);
}
