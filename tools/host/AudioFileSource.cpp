#include "AudioFileSource.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvan::host
{
namespace
{
    // Samples read from libsndfile at a time: a file of many channels gives fewer frames a read.
    constexpr int scratchSamples = 16384;

    // Frames are counted no further than one past what any caller takes (an int of frames).
    constexpr juce::int64 countingBound = (juce::int64) std::numeric_limits<int>::max() + 1;

    /** Whether libsndfile finds the frames of an encoding from the length of its sample data,
        which it caps at what the file holds: then the frames it reports are those the file holds.
        The count of any other encoding (FLAC, whose samples it calls PCM, Vorbis, MPEG, ADPCM,
        ...) comes from a header or an estimate. */
    bool framesFollowLength (int format)
    {
        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
            return false;
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_16:
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:
            case SF_FORMAT_DOUBLE:
            case SF_FORMAT_ULAW:
            case SF_FORMAT_ALAW:
                return true;
            default:
                return false;
        }
    }

    /** libsndfile's reason for the last failure on `file` (on the last open, for null). */
    juce::String reason (SNDFILE* file)
    {
        return juce::String::fromUTF8 (sf_strerror (file)).trim().trimCharactersAtEnd (".");
    }

    /** The log libsndfile keeps of what it found in a file's header, a line an entry. */
    juce::StringArray headerLog (SNDFILE* file)
    {
        std::vector<char> log (65536, 0);
        sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (log.data()));
        return lines;
    }

    /** Where the log says that a header's sample size is not its encoding's (an AIFC file of
        32-bit floats that says 16 bits): the line that says so, or empty. libsndfile reads such
        samples by the encoding, so what the writer meant is not known. */
    juce::String sizeAgainstEncoding (const juce::StringArray& lines)
    {
        for (const auto& line : lines)
            if (line.trim().startsWith ("Sample Size") && line.contains ("(should be "))
                return line.trim();
        return {};
    }

    /** Where the log says that libsndfile found less sample data than the header claims: the
        lines that say so, joined, or empty. It reads the data there is, and says so in the words
        of each format's reader: "data : 16040 (should be 16000)" (WAV, CAF), "Data Size : ..."
        (AU), "SSND : ..." and the frames of `COMM` against those of `SSND` (AIFF), the frames of
        `ds64` against those calculated (RF64). */
    juce::String claimsBeyondFile (const juce::StringArray& lines)
    {
        const auto after = [] (const juce::String& text, const char* mark)
        { return text.fromLastOccurrenceOf (mark, false, false).trim().getLargeIntValue(); };

        juce::StringArray found;
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = lines[i].trim();
            const auto label = line.upToFirstOccurrenceOf (":", false, false).trim();
            if ((label == "data" || label == "Data Size" || label == "SSND") && line.contains ("(should be "))
            {
                if (line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() > after (line, "(should be "))
                    found.add (line);
            }
            else if (line.startsWith ("*** Frame count read from") && i + 1 < lines.size())
            {
                const auto next = lines[i + 1].trim();
                if (line.fromFirstOccurrenceOf ("(", false, false).getLargeIntValue() > after (next, "("))
                    found.add (line.substring (4) + " " + next.substring (4));
            }
            else if (line.startsWith ("*** Calculated frame count"))
            {
                if (after (line, "chunk of ") > after (line, "frame count "))
                    found.add (line.substring (4));
            }
        }
        return found.joinIntoString ("; ");
    }
} // namespace

std::unique_ptr<AudioFileSource> AudioFileSource::open (const juce::File& path, juce::String& error)
{
    std::unique_ptr<AudioFileSource> source (new AudioFileSource());
    source->name = path.getFullPathName();
    const auto& name = source->name;

    // Without waiting for a writer, were it a FIFO: only a regular file is read.
    source->descriptor = ::open (name.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status = {};
    if (source->descriptor < 0 || fstat (source->descriptor, &status) != 0)
    {
        error = "cannot read " + name + ": " + juce::String::fromUTF8 (std::strerror (errno));
        return {};
    }
    if (S_ISDIR (status.st_mode))
    {
        error = "cannot read " + name + ": it is a folder";
        return {};
    }
    if (! S_ISREG (status.st_mode))
    {
        error = "cannot read " + name + ": it is not a regular file";
        return {};
    }
    fcntl (source->descriptor, F_SETFL, fcntl (source->descriptor, F_GETFL) & ~O_NONBLOCK);
    source->bytesWhenOpened = status.st_size;

    SF_INFO info{};
    if (! source->openAt (info, error))
        return {};
    source->sampleRate = info.samplerate;
    source->channels = info.channels;
    if (source->channels < 1)
    {
        error = "cannot read " + name + " as audio (it has no channels)";
        return {};
    }
    const auto log = headerLog (source->file);
    if (const auto line = sizeAgainstEncoding (log); line.isNotEmpty())
    {
        error = "cannot read " + name + " as audio: its header's sample size is not its encoding's (libsndfile: " + line + ")";
        return {};
    }
    source->interleaved.resize ((size_t) (juce::jmax (1, scratchSamples / source->channels) * source->channels));

    if (framesFollowLength (info.format) && info.frames >= 0 && info.frames < SF_COUNT_MAX)
    {
        source->frames = info.frames;
        if (const auto claims = claimsBeyondFile (log); claims.isNotEmpty())
            source->shortfall = name + ": its header claims more than the file holds (libsndfile: " + claims + ")";
        return source;
    }

    // The frames the file holds are those that decode. A file cut short (a recorder that stopped)
    // holds fewer than its header declares, and its decoder fails at the cut.
    juce::int64 counted = 0;
    for (;;)
    {
        const auto perRead = (sf_count_t) (source->interleaved.size() / (size_t) source->channels);
        const auto got = sf_readf_float (source->file, source->interleaved.data(), perRead);
        counted += got;
        if (got < perRead || counted >= countingBound)
            break;
    }
    const auto failed = sf_error (source->file) != SF_ERR_NO_ERROR;
    const auto declared = info.frames >= 0 && info.frames < SF_COUNT_MAX ? juce::String (info.frames) : juce::String();
    if (counted >= countingBound)
        source->lengthIsLowerBound = true;
    else if (failed)
        source->shortfall = name + ": libsndfile stops reading it after " + juce::String (counted) + " sample frames" + (declared.isNotEmpty() ? " of the " + declared + " its header declares" : juce::String()) + " (" + reason (source->file) + ")";
    else if (declared.isNotEmpty() && counted < info.frames)
        source->shortfall = name + ": its header declares " + declared + " sample frames, and it holds " + juce::String (counted);
    source->frames = counted;

    // Read again from the start for the render, as a new reader of the same file.
    sf_close (source->file);
    source->file = nullptr;
    SF_INFO again{};
    if (lseek (source->descriptor, 0, SEEK_SET) != 0 || ! source->openAt (again, error))
    {
        if (error.isEmpty())
            error = "cannot read " + name + ": " + juce::String::fromUTF8 (std::strerror (errno));
        return {};
    }
    if (again.samplerate != info.samplerate || again.channels != info.channels)
    {
        error = "cannot read " + name + ": it changed while it was read";
        return {};
    }
    return source;
}

bool AudioFileSource::openAt (SF_INFO& info, juce::String& why)
{
    file = sf_open_fd (descriptor, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
        why = "cannot read " + name + " as audio (libsndfile: " + reason (nullptr) + ")";
    return file != nullptr;
}

AudioFileSource::~AudioFileSource()
{
    if (file != nullptr)
        sf_close (file);
    if (descriptor >= 0)
        ::close (descriptor);
}

bool AudioFileSource::read (juce::AudioBuffer<float>& chunk, int count)
{
    auto* left = chunk.getWritePointer (0);
    auto* right = chunk.getWritePointer (1);
    const auto perRead = (int) (interleaved.size() / (size_t) channels);
    const auto second = channels > 1 ? 1 : 0;
    for (int done = 0; done < count;)
    {
        const auto wanted = juce::jmin (perRead, count - done);
        const auto got = (int) sf_readf_float (file, interleaved.data(), wanted);
        if (got != wanted)
        {
            struct stat status = {};
            const auto bytesNow = fstat (descriptor, &status) == 0 ? (juce::int64) status.st_size : -1;
            error = "cannot read " + name + ": it ends after " + juce::String (position + juce::jmax (0, got)) + " of its " + juce::String (frames) + " sample frames";
            if (bytesNow != bytesWhenOpened)
                error << " (it changed while it was read: " << bytesWhenOpened << " bytes when it was opened, " << bytesNow << " now)";
            else if (sf_error (file) != SF_ERR_NO_ERROR)
                error << " (libsndfile: " << reason (file) << ")";
            return false;
        }
        for (int i = 0; i < got; ++i)
        {
            const auto* frame = interleaved.data() + (size_t) i * (size_t) channels;
            left[done + i] = frame[0];
            right[done + i] = frame[second];
        }
        for (int i = 0; i < got * channels; ++i)
            if (! std::isfinite (interleaved[(size_t) i]))
                ++nonFinite;
        done += got;
        position += got;
    }
    return true;
}
} // namespace zolvan::host
