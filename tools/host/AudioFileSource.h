#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE
struct SF_INFO;

namespace zolvan::host
{
/** A user's audio file, read through libsndfile: every format and encoding it reads, told by the
    file's content whatever its name says. The header's count of frames is only a claim: the
    frames used are those the file holds, counted by decoding where the encoding does not tie
    them to the file's length, and a file so counted is opened only when it decodes whole. The
    frames are read once, in order, two channels at a time. */
class AudioFileSource
{
public:
    /** The file opened and its frames counted; empty, with `error` saying why, when it cannot be
        read as audio or, compressed, does not decode from its start to its end. */
    static std::unique_ptr<AudioFileSource> open (const juce::File& file, juce::String& error);
    ~AudioFileSource();

    int getSampleRate() const { return sampleRate; }
    int getNumChannels() const { return channels; }
    juce::int64 getLengthInFrames() const { return frames; }
    /** Whether the count stopped at a bound of more than an int's frames: the file holds more. */
    bool isLengthAtLeast() const { return lengthIsLowerBound; }

    /** Empty, or what a PCM file's header claims beyond the frames it holds, said as one line. */
    const juce::String& getShortfall() const { return shortfall; }

    /** The next `count` frames into the first `count` samples of `chunk`'s two channels: a mono
        file's one channel in both, of more the first two. False, with getError() saying why, when
        not all of them can be read (the file changed or failed while it was read). */
    bool read (juce::AudioBuffer<float>& chunk, int count);
    const juce::String& getError() const { return error; }

    /** How many of the samples read so far, on all the file's channels, were NaN or infinite. */
    juce::int64 getNonFiniteSamples() const { return nonFinite; }

private:
    AudioFileSource() = default;
    bool openAt (SF_INFO& info, juce::String& why);

    juce::String name;
    int descriptor = -1;
    juce::int64 bytesWhenOpened = 0;
    sf_private_tag* file = nullptr;
    int sampleRate = 0, channels = 0, format = 0;
    juce::int64 frames = 0, position = 0, nonFinite = 0;
    bool lengthIsLowerBound = false;
    juce::String shortfall, error;
    juce::StringArray decoderSaid; // lines its decoder printed, said once each as the tool's
    std::vector<float> interleaved;
};
} // namespace zolvan::host
