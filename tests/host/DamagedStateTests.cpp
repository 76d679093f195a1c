// A damaged project file must never take the host down: component states with
// broken trailers, lengths and truncations go through a real VST3 host.
#include "ComponentChunk.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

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

    const auto chunk = componentChunk (*plugin);
    ASSERT_GT (chunk.getSize(), 40u);
    const auto identifierSize = std::strlen ("JUCEPrivateData");
    const auto lengthOffset = chunk.getSize() - identifierSize - sizeof (juce::uint64);

    std::vector<juce::MemoryBlock> damaged;
    for (const juce::uint64 length : {~(juce::uint64) 0, (juce::uint64) chunk.getSize(), (juce::uint64) chunk.getSize() - 20, (juce::uint64) 1 << 40})
    {
        auto broken = chunk;
        writeUint64 (broken, lengthOffset, length);
        damaged.push_back (broken);
    }
    // Only the trailer survives, or a chunk cut short inside the XML.
    damaged.emplace_back (static_cast<const char*> (chunk.getData()) + lengthOffset, chunk.getSize() - lengthOffset);
    damaged.emplace_back (chunk.getData(), chunk.getSize() / 2);
    // A blob whose own length field claims far more than there is.
    {
        auto broken = chunk;
        static_cast<char*> (broken.getData())[7] = 0x7f;
        damaged.push_back (broken);
    }

    for (const auto& block : damaged)
        restoreComponentChunk (*plugin, block);

    // Still alive and still processing.
    auto audio = makeSine (2, 4096, 48000.0, 1000.0, -12.0f);
    render (*plugin, audio, 512);
    EXPECT_GT (peakDb (audio, 0, 2048), -20.0f);

    // And an intact chunk still restores.
    restoreComponentChunk (*plugin, chunk);
    EXPECT_EQ (componentChunk (*plugin), chunk);
}
