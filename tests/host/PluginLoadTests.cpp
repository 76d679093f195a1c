#include "PluginHost.h"

#include <gtest/gtest.h>

TEST (PluginLoad, stub)
{
    juce::String error;
    auto plugin = zolvan::host::loadVst3 (juce::File (ZOLVAN_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
}
