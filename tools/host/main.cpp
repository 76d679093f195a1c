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
// --in reads WAV and AIFF files, known by their content whatever their names; a file with no
// sample frames is refused. The render streams from the file through the plug-in to --out, so
// memory does not grow with the length. The output is what a DAW plays: the settings in place from
// the first frame, the plug-in's latency taken off, lined up with the input and of its length. --out is written to a temporary file beside it that
// replaces it only once complete; a folder, device or FIFO there is refused, and on any failure
// the old file (the input too, when --out names it) is left as it was. Arguments are UTF-8.
// --set takes a parameter ID and a number within the parameter's range; for a
// choice whose texts are numbers (the ratio) one of those numbers, matched by
// value; for any other choice or switch its text as the host is given it (in any
// case) or its index. An argument it cannot read is refused with what it takes,
// before anything is rendered or written, and the tool exits with status 1.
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

// The format readers copy a file's frames through a buffer of 5760 bytes and never finish
// reading a frame larger than that: 1024 channels of 32 bits stay well inside it.
constexpr int mostChannels = 1024;

/** Empty when the file the reader opened is one the tool can render, judged by its header alone
    before a sample is read; otherwise what is wrong with it and what the tool takes. A header's
    length is only a claim: a data chunk that says 4 GB in a file of 500 bytes would have the
    tool render 4 GB of silence. */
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
    // The reader finds the samples by walking the file's chunks, each padded to an even length.
    // Without a chunk of samples, or past a chunk whose writer left out its pad byte, it finds
    // none, and a render of nothing would only look like one.
    if (frames == 0)
        return name + " holds no sample frames where its chunks lead (a chunk of samples is missing or empty, or a chunk before it is not padded to an even length); the tool renders a file of one frame or more";
    if (frames > fileBytes / frameBytes)
        return name + " declares " + juce::String (frames) + " sample frames of " + juce::String (frameBytes) + " bytes, more than its " + juce::String (fileBytes) + " bytes hold" + takes;

    // The render streams from the file to the output, so its memory does not grow with the
    // length; the bound is on the output, 8 bytes a frame: 16 GB, twelve hours at 48 kHz.
    if (frames > std::numeric_limits<int>::max())
        return name + " holds " + juce::String (frames) + " sample frames; the tool takes up to " + juce::String (std::numeric_limits<int>::max());
    return {};
}

/** A reader for a WAV or AIFF file, whatever its name says: each format is tried on its
    content. Empty, with `error` saying why, when the file cannot be read or is neither. */
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
    {
        error = "cannot read " + name + ": it is a folder";
        return {};
    }
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
    {
        error = "cannot read " + name + ": " + stream->getStatus().getErrorMessage();
        return {};
    }

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* format : {(juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff})
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        try
        {
            reader.reset (format->createReaderFor (stream.get(), false));
        }
        catch (...)
        {
            // A reader that throws while it reads the header has already deleted the stream
            // (the framework's format manager deletes it a second time, and crashes).
            stream.release();
            throw;
        }
        if (reader != nullptr)
        {
            stream.release(); // the reader owns it now
            return reader;
        }
        stream->setPosition (0);
    }
    error = "cannot read " + name + " as audio; the tool reads WAV and AIFF files";
    return {};
}

/** Where the audio comes from: a file, through its reader, or the test signal in memory. */
struct Source
{
    juce::AudioFormatReader* reader = nullptr;
    juce::AudioBuffer<float> signal;

    juce::int64 frames() const { return reader != nullptr ? reader->lengthInSamples : signal.getNumSamples(); }

    /** Two channels of `count` frames from `start` into `chunk` (a mono file's one in both). */
    bool read (juce::AudioBuffer<float>& chunk, juce::int64 start, int count) const
    {
        if (reader != nullptr)
            return reader->read (&chunk, 0, count, start, true, true);
        for (int c = 0; c < chunk.getNumChannels(); ++c)
            chunk.copyFrom (c, 0, signal, c, (int) start, count);
        return true;
    }
};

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

    // Before any work: an output that cannot be written is known before a render is spent on it.
    SafeOutputFile output (outputFile);
    if (! output.isOk())
        return fail (output.getError());

    Source source;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (inputFile != juce::File())
    {
        juce::String error;
        reader = openInput (inputFile, error);
        if (reader == nullptr)
            return fail (error);
        if (const auto refused = inputRefusal (*reader, inputFile); refused.isNotEmpty())
            return fail (refused);
        sampleRate = reader->sampleRate;
        source.reader = reader.get();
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
        return fail (output.getFailure());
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
            return fail ("cannot read " + inputFile.getFullPathName());
        chunk.clear (fromInput, count - fromInput);
        for (int c = 0; c < 2; ++c)
            in[c].add (chunk.getReadPointer (c), fromInput);
        render (*plugin, chunk, blockSize);
        const auto kept = aligned.outputIn (start, count);
        for (int c = 0; c < 2; ++c)
            out[c].add (chunk.getReadPointer (c, kept.offset), kept.length);
        if (kept.length > 0 && ! writer->writeFromAudioSampleBuffer (chunk, kept.offset, kept.length))
            return fail (output.getFailure());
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
        std::cout << "channel " << c << ":      in peak " << juce::String (in[c].peakDb(), 1) << " dBFS, rms " << juce::String (in[c].rmsDb(), 1)
                  << " dBFS; out peak " << juce::String (out[c].peakDb(), 1) << " dBFS, rms " << juce::String (out[c].rmsDb(), 1) << " dBFS\n";
    std::cout << "gain reduction: " << juce::String (gainReductionDb, 2) << " dB (host meter, end of render)\n";

    plugin->releaseResources();
    if (! output.commit())
        return fail (output.getError());
    std::cout << "wrote:          " << outputFile.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[]) { return runTool ("zolvan-host", argc, argv, run); }
