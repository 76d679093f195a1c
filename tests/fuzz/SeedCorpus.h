#pragma once

#include "processor/ZolvanProcessor.h"

namespace zolvan::fuzz
{
/** Writes the seed inputs of the state fuzzer into `directory`: blobs the processor
    saves itself, and hostile variants of them. Returns how many files were written. */
int writeSeedCorpus (ZolvanProcessor& processor, const juce::File& directory);
} // namespace zolvan::fuzz
