// zolvan-host: loads Zolvan.vst3 through the framework's VST3 hosting, as a DAW
// would, runs audio through it and reports what a host sees.
//
//   zolvan-host [--bundle PATH] [--in IN.wav] [--out OUT.wav] [--rate HZ]
//               [--block N] [--set ID=VALUE]...
//
// Without --in a test signal is generated: a 1 kHz sine stepping from -30 to
// -6 dBFS and back, two seconds in all. --rate is its sample rate (a whole number
// of hertz from 8000 to 768000, default 48000); an input file's rate must lie in
// the same range, and its header must declare no more frames than the file holds.
// --block is the block size in samples (1 to 65536, default 512).
// --set takes a parameter ID and a number within the parameter's range; for a
// choice whose texts are numbers (the ratio) one of those numbers, matched by
// value; for any other choice or switch its text as the host is given it (in any
// case) or its index. An argument it cannot read is refused with what it takes,
// before anything is rendered or written, and the tool exits with status 1.
#include "PluginHost.h"

#include <cmath>
#include <iostream>
#include <limits>

using namespace zolvan::host;

namespace
{
juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    const auto quarter = (int) (sampleRate / 2.0);
    juce::AudioBuffer<float> audio (2, quarter * 4);
    const float levels[]{-30.0f, -6.0f, -6.0f, -30.0f};
    for (int part = 0; part < 4; ++part)
    {
        auto sine = makeSine (2, quarter, sampleRate, 1000.0, levels[part]);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, part * quarter, sine, c, 0, quarter);
    }
    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // 32-bit float keeps the plug-in's output exactly, peaks above full scale included.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

int fail (const juce::String& message)
{
    std::cerr << "zolvan-host: " << message << std::endl;
    return 1;
}

// A block larger than this is no host's and would only ask for memory.
constexpr int largestBlock = 65536;

// The rates hosts run at, from telephone audio to eight times 96 kHz. Far below, the test
// signal has no samples; far above, the plug-in's buffers ask for gigabytes. A file holds its
// rate in whole hertz, so a fraction would be rendered at one rate and played at another.
constexpr int lowestRate = 8000, highestRate = 768000;

juce::String rateTakes() { return "the sample rate is a whole number of hertz from " + juce::String (lowestRate) + " to " + juce::String (highestRate); }

// The format readers copy a file's frames through a buffer of 5760 bytes and never finish
// reading a frame larger than that: 1024 channels of 32 bits stay well inside it.
constexpr int mostChannels = 1024;

/** Empty when the file the reader opened is one the tool can render, judged by its header alone
    before a sample is read; otherwise what is wrong with it and what the tool takes. A header's
    length is only a claim: a data chunk that says 4 GB in a file of 500 bytes would have the
    tool hold 4 GB of silence. */
juce::String inputRefusal (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto name = file.getFullPathName();
    const auto rate = reader.sampleRate;
    if (rate < lowestRate || rate > highestRate || ! juce::exactlyEqual (rate, std::floor (rate)))
        return name + " is at " + juce::String (rate) + " Hz; " + rateTakes();

    const auto bits = reader.bitsPerSample;
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) mostChannels || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return name + " has " + juce::String (reader.numChannels) + " channels of " + juce::String (bits) + "-bit samples; the tool reads 1 to " + juce::String (mostChannels) + " channels of 8, 16, 24 or 32 bits";

    const auto frames = reader.lengthInSamples;
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) (bits / 8);
    const auto fileBytes = file.getSize();
    const auto takes = "; the tool reads the frames a file holds";
    if (frames < 0)
        return name + " declares " + juce::String (frames) + " sample frames" + takes;
    if (frames > fileBytes / frameBytes)
        return name + " declares " + juce::String (frames) + " sample frames of " + juce::String (frameBytes) + " bytes, more than its " + juce::String (fileBytes) + " bytes hold" + takes;

    // Frames are counted in ints from here on.
    if (frames > std::numeric_limits<int>::max())
        return name + " holds " + juce::String (frames) + " sample frames; the tool takes up to " + juce::String (std::numeric_limits<int>::max());
    // The render and a copy of the input it is measured against, two channels of floats each:
    // more than the machine has would end with the kernel stopping the tool.
    const auto megabytesHeld = frames * 2 * 2 * (juce::int64) sizeof (float) / (1024 * 1024);
    const auto megabytesThere = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes();
    if (megabytesHeld > megabytesThere)
        return name + " holds " + juce::String (frames) + " sample frames, which the tool would hold in " + juce::String (megabytesHeld) + " MB; this machine has " + juce::String (megabytesThere) + " MB";
    return {};
}
} // namespace

int main (int argc, char* argv[])
{
    HostRuntime runtime;

    juce::File bundle (ZOLVAN_DEFAULT_BUNDLE);
    juce::File inputFile, outputFile ("zolvan-out.wav");
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::StringArray settings;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto next = [&]() -> juce::String
        { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--bundle")
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--in")
            inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--out")
            outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--rate")
        {
            const auto text = next();
            const auto rate = readWholeNumber (text, lowestRate, highestRate);
            if (! rate.has_value())
                return fail ("--rate " + text + ": " + rateTakes());
            sampleRate = *rate;
        }
        else if (arg == "--block")
        {
            const auto text = next();
            const auto block = readWholeNumber (text, 1, largestBlock);
            if (! block.has_value())
                return fail ("--block " + text + ": the block size is a whole number of samples from 1 to " + juce::String (largestBlock));
            blockSize = *block;
        }
        else if (arg == "--set")
            settings.add (next());
        else
            return fail ("unknown argument " + arg);
    }

    juce::AudioBuffer<float> audio;
    if (inputFile != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
        if (reader == nullptr)
            return fail ("cannot read " + inputFile.getFullPathName());
        if (const auto refused = inputRefusal (*reader, inputFile); refused.isNotEmpty())
            return fail (refused);
        sampleRate = reader->sampleRate;
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
        audio = makeTestSignal (sampleRate);

    juce::String error;
    auto plugin = loadVst3 (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    if (const auto refused = applySettings (*plugin, settings); refused.isNotEmpty())
        return fail (refused);

    const auto input = audio;
    render (*plugin, audio, blockSize);

    const auto latency = plugin->getLatencySamples();
    float gainReductionDb = 0.0f;
    if (auto* meter = findParameter (*plugin, "compGrMeter"))
        gainReductionDb = meter->getValue() * 40.0f;

    std::cout << "plug-in:        " << plugin->getName() << " (" << bundle.getFullPathName() << ")\n"
              << "sample rate:    " << sampleRate << " Hz, block " << blockSize << "\n"
              << "latency:        " << latency << " samples\n";
    for (int c = 0; c < audio.getNumChannels(); ++c)
        std::cout << "channel " << c << ":      in peak " << juce::String (peakDb (input, c), 1) << " dBFS, rms " << juce::String (rmsDb (input, c), 1)
                  << " dBFS; out peak " << juce::String (peakDb (audio, c), 1) << " dBFS, rms " << juce::String (rmsDb (audio, c), 1) << " dBFS\n";
    std::cout << "gain reduction: " << juce::String (gainReductionDb, 2) << " dB (host meter, end of render)\n";

    plugin->releaseResources();
    if (! writeWav (outputFile, audio, sampleRate))
        return fail ("cannot write " + outputFile.getFullPathName());
    std::cout << "wrote:          " << outputFile.getFullPathName() << std::endl;
    return 0;
}
