// zolvan-host: loads Zolvan.vst3 through the framework's VST3 hosting, as a DAW
// would, runs audio through it and reports what a host sees.
//
//   zolvan-host [--bundle PATH] [--in IN.wav] [--out OUT.wav] [--rate HZ]
//               [--block N] [--set ID=VALUE]...
//
// Without --in a test signal is generated: a 1 kHz sine stepping from -30 to
// -6 dBFS and back, two seconds in all. --rate is its sample rate (a whole number
// of hertz from 8000 to 768000, default 48000); an input file's rate must lie in
// the same range. --block is the block size in samples (1 to 65536, default 512).
// --set takes a parameter ID and a number within the parameter's range; for a
// choice whose texts are numbers (the ratio) one of those numbers, matched by
// value; for any other choice or switch its text as the host is given it (in any
// case) or its index. An argument it cannot read is refused with what it takes,
// before anything is rendered or written, and the tool exits with status 1.
#include "PluginHost.h"

#include <cmath>
#include <iostream>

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

/** Empty when `rate` is one the tool renders at; otherwise what it takes. */
juce::String rateRefusal (double rate)
{
    if (rate >= lowestRate && rate <= highestRate && juce::exactlyEqual (rate, std::floor (rate)))
        return {};
    return "the sample rate is a whole number of hertz from " + juce::String (lowestRate) + " to " + juce::String (highestRate);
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
            sampleRate = readNumber (text).value_or (0.0);
            if (const auto refused = rateRefusal (sampleRate); refused.isNotEmpty())
                return fail ("--rate " + text + ": " + refused);
        }
        else if (arg == "--block")
        {
            const auto text = next();
            const auto block = readNumber (text);
            if (! block.has_value() || *block < 1.0 || *block > largestBlock || ! juce::exactlyEqual (*block, std::floor (*block)))
                return fail ("--block " + text + ": the block size is a whole number of samples from 1 to " + juce::String (largestBlock));
            blockSize = (int) *block;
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
        sampleRate = reader->sampleRate;
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
        audio = makeTestSignal (sampleRate);

    if (const auto refused = rateRefusal (sampleRate); refused.isNotEmpty())
        return fail (inputFile.getFullPathName() + " is at " + juce::String (sampleRate) + " Hz; " + refused);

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
