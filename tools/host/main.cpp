// zolvan-host: loads Zolvan.vst3 through the framework's VST3 hosting, as a DAW
// would, runs audio through it and reports what a host sees.
//
//   zolvan-host [--bundle PATH] [--in IN.wav] [--out OUT.wav] [--rate HZ]
//               [--block N] [--set ID=VALUE]...
//
// Without --in a test signal is generated: a 1 kHz sine stepping from -30 to
// -6 dBFS and back, two seconds in all. --rate is its sample rate (a whole number
// of hertz from 8000 to 768000, default 48000); an input file's rate must lie in
// the same range.
// --block is the block size in samples (1 to 65536, default 512).
// --in reads every format and encoding libsndfile reads (WAV, RF64, W64, AIFF, FLAC, Ogg, MP3,
// CAF, AU, ...), known by its content whatever its name; a file with no sample frames is refused;
// of a PCM file whose header claims more frames than it holds, the frames it holds are rendered
// (one line on the standard error says so); a compressed file that does not decode whole, from
// start to end, is refused. The render streams from the file through the plug-in to
// --out, so memory does not grow with the length; a file that cannot be read to its end during
// the render fails it. The output is what a DAW plays: the settings in place from the first
// frame, the plug-in's latency taken off, lined up with the input and of its length. --out is
// written to a temporary file beside it that
// replaces it only once complete; a folder, device or FIFO there is refused, and on any failure
// the old file (the input too, when --out names it) is left as it was. Arguments are UTF-8.
// --set takes a parameter ID and a number within the parameter's range; for a
// choice whose texts are numbers (the ratio) one of those numbers, matched by
// value; for any other choice or switch its text as the host is given it (in any
// case) or its index. An argument it cannot read is refused with what it takes,
// before anything is rendered or written, and the tool exits with status 1.
#include "AudioFileSource.h"
#include "LatencyCompensation.h"
#include "PluginHost.h"
#include "SafeOutputFile.h"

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

// A bound on the channels of a file, whose frames are read whole: libsndfile takes no more.
constexpr int mostChannels = 1024;

/** Empty when the file is one the tool can render, judged by what libsndfile reads of it;
    otherwise what is wrong with it and what the tool takes. */
juce::String inputRefusal (const AudioFileSource& source, const juce::File& file)
{
    const auto name = file.getFullPathName();
    const auto rate = source.getSampleRate();
    if (rate < lowestRate || rate > highestRate)
        return name + " is at " + juce::String (rate) + " Hz; " + rateTakes();
    if (source.getNumChannels() > mostChannels)
        return name + " has " + juce::String (source.getNumChannels()) + " channels; the tool reads 1 to " + juce::String (mostChannels);

    const auto frames = source.getLengthInFrames();
    if (frames == 0)
        return name + " holds no sample frames; the tool renders a file of one frame or more";
    // The render streams from the file to the output, so its memory does not grow with the
    // length; the bound is on the output, 8 bytes a frame: 16 GB, twelve hours at 48 kHz.
    if (frames > std::numeric_limits<int>::max())
        return name + " holds " + juce::String (frames) + (source.isLengthAtLeast() ? " sample frames or more" : " sample frames") + "; the tool takes up to " + juce::String (std::numeric_limits<int>::max());
    return {};
}

/** Where the audio comes from: a file, or the test signal in memory. */
struct Source
{
    AudioFileSource* file = nullptr;
    juce::AudioBuffer<float> signal;

    juce::int64 frames() const { return file != nullptr ? file->getLengthInFrames() : signal.getNumSamples(); }

    /** Two channels of `count` frames from `start` into `chunk` (a mono file's one in both); a
        file is read in order, from where the last read ended. */
    bool read (juce::AudioBuffer<float>& chunk, juce::int64 start, int count) const
    {
        if (file != nullptr)
            return file->read (chunk, count);
        for (int c = 0; c < chunk.getNumChannels(); ++c)
            chunk.copyFrom (c, 0, signal, c, (int) start, count);
        return true;
    }

    juce::String readError() const { return file != nullptr ? file->getError() : juce::String(); }
};

/** A channel's figures: "none" where it had no finite samples. */
juce::String levelText (const RunningLevel& level)
{
    if (! level.hasFiniteSamples())
        return "peak none, rms none";
    return "peak " + juce::String (level.peakDb(), 1) + " dBFS, rms " + juce::String (level.rmsDb(), 1) + " dBFS";
}

int run (const juce::StringArray& arguments)
{
    HostRuntime runtime;

    juce::File bundle (ZOLVAN_DEFAULT_BUNDLE);
    juce::File inputFile, outputFile ("zolvan-out.wav");
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::StringArray settings;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const auto next = [&]() -> juce::String
        { return i + 1 < arguments.size() ? arguments[++i] : juce::String(); };
        if (arg == "--bundle" || arg == "--in" || arg == "--out")
        {
            const auto path = readPath (next());
            if (! path.has_value())
                return fail (arg + " takes a file name");
            (arg == "--bundle" ? bundle : arg == "--in" ? inputFile
                                                        : outputFile) = *path;
        }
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
            return fail ("unknown argument " + arg + "; zolvan-host takes --in FILE, --out FILE, --rate HZ, --block N, --set ID=VALUE and --bundle PATH");
    }

    // Before any work: an output that cannot be written is known before a render is spent on it.
    SafeOutputFile output (outputFile);
    if (! output.isOk())
        return fail (output.getError());

    Source source;
    std::unique_ptr<AudioFileSource> file;
    if (inputFile != juce::File())
    {
        juce::String error;
        file = AudioFileSource::open (inputFile, error);
        if (file == nullptr)
            return fail (error);
        if (const auto refused = inputRefusal (*file, inputFile); refused.isNotEmpty())
            return fail (refused);
        if (file->getShortfall().isNotEmpty())
            std::cerr << "zolvan-host: " << file->getShortfall() << "; the " << file->getLengthInFrames() << " sample frames it holds are rendered" << std::endl;
        sampleRate = file->getSampleRate();
        source.file = file.get();
    }
    else
        source.signal = makeTestSignal (sampleRate);

    juce::String error;
    auto plugin = loadVst3 (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    if (const auto refused = applySettings (*plugin, settings); refused.isNotEmpty())
        return fail (refused);
    // The plug-in was prepared at its defaults and holds the settings only now. Prepared again, it
    // starts at them, as it does when a DAW loads a session and then plays, and reports the latency
    // they give (the look mode's).
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, blockSize);
    const LatencyCompensation aligned (source.frames(), plugin->getLatencySamples());

    if (! output.create())
        return fail (output.getError());
    juce::WavAudioFormat wav;
    auto stream = output.createStream();
    // 32-bit float keeps the plug-in's output exactly, peaks above full scale included.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail (output.getError());
    stream.release(); // the writer owns it now

    // From the source through the plug-in to the file a chunk at a time, so that memory does not
    // grow with the length. A chunk is whole blocks: the plug-in sees the blocks it would in one
    // render of the whole. What is written is lined up with the input (LatencyCompensation).
    const auto chunkFrames = blockSize * juce::jmax (1, largestBlock / blockSize);
    juce::AudioBuffer<float> chunk (2, chunkFrames);
    RunningLevel in[2], out[2];
    for (juce::int64 start = 0; start < aligned.renderFrames();)
    {
        const auto count = (int) juce::jmin ((juce::int64) chunkFrames, aligned.renderFrames() - start);
        chunk.setSize (2, count, false, false, true);
        const auto fromInput = aligned.inputFramesIn (start, count);
        if (fromInput > 0 && ! source.read (chunk, start, fromInput))
            return fail (source.readError());
        chunk.clear (fromInput, count - fromInput);
        for (int c = 0; c < 2; ++c)
            in[c].add (chunk.getReadPointer (c), fromInput);
        render (*plugin, chunk, blockSize);
        const auto kept = aligned.outputIn (start, count);
        for (int c = 0; c < 2; ++c)
            out[c].add (chunk.getReadPointer (c, kept.offset), kept.length);
        if (kept.length > 0 && ! writer->writeFromAudioSampleBuffer (chunk, kept.offset, kept.length))
            return fail (output.getError());
        start += count;
    }
    writer.reset(); // writes the header's final lengths

    const auto latency = plugin->getLatencySamples();
    float gainReductionDb = 0.0f;
    if (auto* meter = findParameter (*plugin, "compGrMeter"))
        gainReductionDb = meter->getValue() * 40.0f;

    std::cout << "plug-in:        " << plugin->getName() << " (" << bundle.getFullPathName() << ")\n"
              << "sample rate:    " << sampleRate << " Hz, block " << blockSize << "\n"
              << "latency:        " << latency << " samples\n";
    for (int c = 0; c < 2; ++c)
        std::cout << "channel " << c << ":      in " << levelText (in[c]) << "; out " << levelText (out[c]) << "\n";
    // A NaN or infinity is no level: such samples are counted, and left out of the figures.
    if (file != nullptr && file->getNonFiniteSamples() > 0)
        std::cout << "in:             " << file->getNonFiniteSamples() << " samples not finite (of all the file's channels), left out of the figures above\n";
    if (const auto outNonFinite = out[0].getNonFiniteSamples() + out[1].getNonFiniteSamples(); outNonFinite > 0)
        std::cout << "out:            " << outNonFinite << " samples not finite, left out of the figures above\n";
    std::cout << "gain reduction: " << juce::String (gainReductionDb, 2) << " dB (host meter, end of render)\n";

    plugin->releaseResources();
    if (! output.commit())
        return fail (output.getError());
    std::cout << "wrote:          " << outputFile.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[]) { return runTool ("zolvan-host", argc, argv, run); }
