#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zolvan::host
{
/** The component's own state chunk, as the host stores it in a project. */
inline juce::MemoryBlock componentChunk (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock chunk;
    if (xml != nullptr)
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

/** Hands a component chunk to the plug-in the way a host restores a project. */
inline void restoreComponentChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** A chunk like `chunk` whose tree is replaced by `text`, as a damaged or forged project
    would hand it over: the framing and the framework's trailer kept. */
inline juce::MemoryBlock componentChunkWithTree (const juce::MemoryBlock& chunk, const juce::String& text)
{
    const auto oldLength = chunk.getSize() >= 8 ? (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4) : 0;
    const auto trailerStart = juce::jmin (chunk.getSize(), 8 + oldLength);
    juce::MemoryBlock result ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (text.getNumBytesAsUTF8() + 1));
    result.append (&length, 4);
    result.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    result.append (static_cast<const char*> (chunk.getData()) + trailerStart, chunk.getSize() - trailerStart);
    return result;
}
} // namespace zolvan::host
