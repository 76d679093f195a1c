// The current preset's name is part of the plug-in state: a host that saves a
// project and opens it again gets the name back.
#include "ComponentChunk.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

using namespace zolvan::host;

namespace
{
/** The parameter tree inside a component chunk (the framework's trailer is ignored). */
std::unique_ptr<juce::XmlElement> parameterTree (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}
} // namespace

TEST (PresetNameState, survivesAProjectSaveAndRestore)
{
    juce::String error;
    auto source = loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (source, nullptr) << error;
    setPlainValue (*source, "threshold", -17.0f);

    // The state as it would be after a preset was chosen in the window.
    auto tree = parameterTree (componentChunk (*source));
    ASSERT_NE (tree, nullptr);
    EXPECT_FALSE (tree->hasAttribute ("ruvexPresetName"));
    tree->setAttribute ("ruvexPresetName", "Drum Bus Slam (A)");
    juce::MemoryBlock named;
    juce::AudioProcessor::copyXmlToBinary (*tree, named);

    auto project = loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (project, nullptr) << error;
    restoreComponentChunk (*project, named);

    // Saved again by the host, the restored instance still carries the name.
    const auto saved = parameterTree (componentChunk (*project));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("ruvexPresetName"), "Drum Bus Slam (A)");
    EXPECT_DOUBLE_EQ (saved->getChildByAttribute ("id", "threshold")->getDoubleAttribute ("value"), -17.0);

    auto reopened = loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    restoreComponentChunk (*reopened, componentChunk (*project));
    const auto again = parameterTree (componentChunk (*reopened));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("ruvexPresetName"), "Drum Bus Slam (A)");
}
