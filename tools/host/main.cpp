// zolvan-host: loads Zolvan.vst3 through the framework's VST3 hosting, as a DAW
// would, runs audio through it and reports what a host sees.
//
//   zolvan-host [--bundle PATH] [--in IN.wav] [--out OUT.wav] [--rate HZ]
//               [--block N] [--set ID=VALUE]...
//
// Without --in a test signal is generated: a 1 kHz sine stepping from -30 to
// -6 dBFS and back, two seconds in all.
#include "PluginHost.h"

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
} // namespace

int main (int argc, char* argv[])
{
    HostRuntime runtime;

    juce::File bundle (ZOLVAN_DEFAULT_BUNDLE);
    juce::File inputFile, outputFile ("zolvan-out.wav");
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::StringPairArray settings;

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
            sampleRate = next().getDoubleValue();
        else if (arg == "--block")
            blockSize = next().getIntValue();
        else if (arg == "--set")
            addSetting (settings, next());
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

    if (sampleRate <= 0.0 || blockSize < 0)
        return fail ("bad sample rate or block size");

    juce::String error;
    auto plugin = loadVst3 (bundle, sampleRate, blockSize > 0 ? blockSize : 4096, error);
    if (plugin == nullptr)
        return fail (error);

    if (const auto unknown = applySettings (*plugin, settings); unknown.isNotEmpty())
        return fail ("unknown parameter " + unknown);

    const auto input = audio;
    render (*plugin, audio, blockSize);

    const auto latency = plugin->getLatencySamples();
    float gainReductionDb = 0.0f;
    if (auto* meter = findParameter (*plugin, "compGrMeter"))
        gainReductionDb = meter->getValue() * 40.0f;

    std::cout << "plug-in:        " << plugin->getName() << " (" << bundle.getFullPathName() << ")\n"
              << "sample rate:    " << sampleRate << " Hz, block " << (blockSize > 0 ? juce::String (blockSize) : juce::String ("random")) << "\n"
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
