#pragma once

#include "editor/PresetFiles.h"
#include "editor/PresetManager.h"
#include "processor/ZolvanProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace zolvan::test
{
/** Collects log lines while it lives. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

/** A fresh temporary folder, removed again with its contents. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zolvan-presets-" + juce::Uuid().toString());
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** A processor and its preset manager, with the application-data folder redirected
    into a temporary folder, so no test touches a real home folder. */
class PresetTest : public ::testing::Test
{
protected:
    PresetTest() :
        appData (temporary.folder)
    {
        processor = std::make_unique<ZolvanProcessor>();
        manager = std::make_unique<PresetManager> (processor->apvts, *processor);
    }

    juce::File presetFolder() const { return temporary.folder.getChildFile ("RUVEX Audio/Zolvan/Presets"); }

    juce::File presetFile (const juce::String& name) const { return presetFolder().getChildFile (name + ".zolvanpreset"); }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plain (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    /** Index of the entry of that name in the current list, or -1. */
    int indexOf (const juce::String& name, bool user) const
    {
        const auto& presets = manager->getPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name && presets[i].isUser == user)
                return (int) i;
        return -1;
    }

    /** Writes raw bytes as a user preset file and refreshes the list. */
    juce::File writeUserFile (const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        presetFolder().createDirectory();
        auto file = presetFolder().getChildFile (fileName);
        if (bytes.isEmpty())
        {
            file.deleteFile();
            file.create(); // writing no bytes would remove the file instead
        }
        else
            file.replaceWithData (bytes.getData(), bytes.getSize());
        manager->refreshPresetList();
        return file;
    }

    juce::File writeUserFile (const juce::String& fileName, const juce::String& text)
    {
        return writeUserFile (fileName, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    TemporaryFolder temporary;
    ScopedApplicationDataFolder appData;
    std::unique_ptr<ZolvanProcessor> processor;
    std::unique_ptr<PresetManager> manager;
};
} // namespace zolvan::test
