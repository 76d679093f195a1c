#include "AudioFileSource.h"
#include "EncodedStream.h"

#include <sndfile.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <sys/mman.h>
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
        of each format's reader: "data : 16040 (should be 16000)" (WAV, CAF), "riff : ..." (W64),
        "Data Size : ..." (AU), "SSND : ..." and the frames of `COMM` against those of `SSND`
        (AIFF), the frames of `ds64` against those calculated (RF64), "truncated" (VOC, MAT4).
        Failing those, a header's count of frames ("Frames : 96000", AVR and MPC; "Cols", MAT4
        and MAT5) above the `frames` the file holds. */
    juce::String claimsBeyondFile (const juce::StringArray& lines, juce::int64 frames)
    {
        const auto after = [] (const juce::String& text, const char* mark)
        { return text.fromLastOccurrenceOf (mark, false, false).trim().getLargeIntValue(); };

        juce::StringArray found;
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = lines[i].trim();
            const auto label = line.upToFirstOccurrenceOf (":", false, false).trim();
            if ((label == "data" || label == "riff" || label == "Data Size" || label == "SSND") && line.contains ("(should be "))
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
            else if (line.containsIgnoreCase ("truncated"))
                found.add (line.trimCharactersAtStart ("* "));
        }
        if (found.isEmpty())
            for (const auto& entry : lines)
            {
                const auto line = entry.trim();
                const auto label = line.upToFirstOccurrenceOf (":", false, false).trim();
                if ((label == "Frames" && after (line, ":") > frames) || (line.contains ("Cols") && after (line.fromLastOccurrenceOf ("Cols", false, false), ":") > frames))
                    found.add (line.replace ("    ", " "));
            }
        return found.joinIntoString ("; ");
    }

    /** The number after the first line of the log that starts with `label`, or -1. */
    juce::int64 logged (const juce::StringArray& lines, const char* label, int from = 0)
    {
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].trim().startsWith (label))
                return lines[i].fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return -1;
    }

    /** The frames of a block-coded WAV file (ADPCM, GSM) that its `fact` chunk gives, where they
        end within its last block, which is padded past them; otherwise the `counted` frames its
        blocks hold. A `fact` chunk further off is no trim of padding: libsndfile itself writes
        one of half the frames for stereo IMA ADPCM. */
    juce::int64 framesOfBlocks (const juce::StringArray& lines, juce::int64 counted)
    {
        const auto perBlock = logged (lines, "Samples/Block");
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].trim().startsWith ("fact"))
            {
                const auto fact = logged (lines, "frames", i + 1);
                return perBlock > 0 && fact > counted - perBlock && fact < counted ? fact : counted;
            }
        return counted;
    }

    /** The first line of the log past its first `from` characters in which libsndfile or a
        decoder reports an error while decoding ("ERROR : FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC"),
        or empty. */
    juce::String decodingError (SNDFILE* file, std::vector<char>& log, int from)
    {
        const auto length = sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
        if (length <= from)
            return {};
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (log.data() + from, length - from));
        for (const auto& line : lines)
            if (line.containsIgnoreCase ("error") || line.containsIgnoreCase ("corrupt"))
                return line.trim();
        return {};
    }

    /** While it lives, what the process writes to its standard error goes to a file in memory; on
        its end, each line that `told` has not had is said again as the tool's, with `name`.
        libmpg123 prints its warnings there itself ("Warning: Xing stream size off by more than
        1%..."), and a user would take them for the tool's own. */
    class DecoderOutput
    {
    public:
        DecoderOutput (bool wanted, const juce::String& fileName, juce::StringArray& toldBefore) :
            name (fileName), told (toldBefore)
        {
            if (! wanted)
                return;
            std::fflush (stderr);
            std::cerr.flush();
            sink = memfd_create ("zolvan-decoder-output", MFD_CLOEXEC);
            saved = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            if (sink < 0 || saved < 0 || dup2 (sink, STDERR_FILENO) < 0)
                restore();
        }

        ~DecoderOutput()
        {
            restore();
            if (sink < 0)
                return;
            // What a decoder says of one file is a few lines; more is not read.
            std::vector<char> text (16384, 0);
            const auto got = pread (sink, text.data(), text.size() - 1, 0);
            ::close (sink);
            juce::StringArray lines;
            lines.addLines (juce::String::fromUTF8 (text.data(), (int) juce::jmax ((ssize_t) 0, got)));
            for (const auto& line : lines)
                if (line.trim().isNotEmpty() && ! told.contains (line))
                {
                    told.add (line);
                    std::cerr << "zolvan-host: " << name << ": its decoder says: " << line.trim() << std::endl;
                }
        }

        DecoderOutput (const DecoderOutput&) = delete;
        DecoderOutput& operator= (const DecoderOutput&) = delete;

    private:
        void restore()
        {
            if (saved >= 0)
            {
                std::fflush (stderr);
                dup2 (saved, STDERR_FILENO);
                ::close (saved);
                saved = -1;
            }
            else if (sink >= 0)
            {
                ::close (sink);
                sink = -1;
            }
        }

        const juce::String& name;
        juce::StringArray& told;
        int sink = -1, saved = -1;
    };

    /** Whether libsndfile decodes the file through libmpg123, which prints to the standard error. */
    bool decoderPrints (int format)
    {
        const auto encoding = format & SF_FORMAT_SUBMASK;
        return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || encoding == SF_FORMAT_MPEG_LAYER_I || encoding == SF_FORMAT_MPEG_LAYER_II || encoding == SF_FORMAT_MPEG_LAYER_III;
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
    {
        // libmpg123 speaks as it opens a file, before its format is known.
        const DecoderOutput decoder (true, name, source->decoderSaid);
        if (! source->openAt (info, error))
            return {};
    }
    source->sampleRate = info.samplerate;
    source->channels = info.channels;
    source->format = info.format;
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
        if (const auto claims = claimsBeyondFile (log, info.frames); claims.isNotEmpty())
            source->shortfall = name + ": its header claims more than the file holds (libsndfile: " + claims + ")";
        return source;
    }

    // The frames the file holds are those that decode, and a compressed file is rendered only
    // when it decodes from its start to its end. Its decoders pass over what they cannot decode
    // (libFLAC a frame it lost sync in, libogg a page that fails its checksum) or stop early, and
    // libsndfile keeps most of that to its log: the decode is checked against the log, the
    // stream's own declarations and, for FLAC, the MD5 signature of its samples.
    const auto prints = decoderPrints (info.format);
    const auto flac = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? readFlacStreamInfo (source->descriptor) : std::nullopt;
    const auto checkMd5 = flac.has_value() && flac->hasMd5 && flac->channels == info.channels && (flac->bitsPerSample == 8 || flac->bitsPerSample == 16 || flac->bitsPerSample == 24);
    Md5 md5;
    std::vector<int> samples (checkMd5 ? source->interleaved.size() : 0);
    std::vector<std::uint8_t> bytes (samples.size() * 4);
    std::vector<char> logText (65536, 0);
    const auto headerLength = sf_command (source->file, SFC_GET_LOG_INFO, logText.data(), (int) logText.size() - 1);
    juce::int64 counted = 0, errorAt = -1;
    juce::String errorLine, failure;
    {
        const DecoderOutput decoder (prints, name, source->decoderSaid);
        const auto perRead = (sf_count_t) (source->interleaved.size() / (size_t) source->channels);
        for (;;)
        {
            const auto got = checkMd5 ? sf_readf_int (source->file, samples.data(), perRead)
                                      : sf_readf_float (source->file, source->interleaved.data(), perRead);
            if (checkMd5 && got > 0)
            {
                // FLAC signs its samples as little-endian integers of their own width; libsndfile
                // gives them in the top bits of an int (it reads FLAC of 8, 16 and 24 bits).
                const auto width = (flac->bitsPerSample + 7) / 8, shift = 32 - flac->bitsPerSample;
                size_t n = 0;
                for (size_t i = 0; i < (size_t) got * (size_t) info.channels; ++i)
                    for (int b = 0; b < width; ++b)
                        bytes[n++] = (std::uint8_t) ((samples[i] >> shift) >> (8 * b));
                md5.add (bytes.data(), n);
            }
            counted += got;
            // Before the log is read: a command clears libsndfile's error.
            if (sf_error (source->file) != SF_ERR_NO_ERROR)
            {
                failure = reason (source->file);
                break;
            }
            if (errorLine.isEmpty())
                if (errorLine = decodingError (source->file, logText, headerLength); errorLine.isNotEmpty())
                    errorAt = counted;
            if (got < perRead || counted >= countingBound)
                break;
        }
    }
    source->frames = counted;
    if (counted >= countingBound)
    {
        source->lengthIsLowerBound = true;
        return source;
    }

    const auto declared = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
    const auto ofDeclared = declared >= 0 ? " of the " + juce::String (declared) + " its header declares" : juce::String();
    const auto damaged = [&] (const juce::String& what)
    {
        error = "cannot read " + name + ": " + what + "; a compressed file is rendered only when it decodes whole";
        return std::unique_ptr<AudioFileSource>();
    };
    if (failure.isNotEmpty())
    {
        if (errorLine.isEmpty())
            errorLine = decodingError (source->file, logText, headerLength);
        return damaged ("decoding stops at sample frame " + juce::String (counted) + ofDeclared + " (libsndfile: " + (errorLine.isNotEmpty() ? errorLine : failure) + ")");
    }
    if (errorLine.isNotEmpty())
        return damaged ("its decoder fails by sample frame " + juce::String (errorAt) + ofDeclared + " (libsndfile: " + errorLine + ")");
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
        if (const auto pages = walkOggPages (source->descriptor); pages.problem.isNotEmpty())
        {
            // The granule position of an Opus stream counts at 48 kHz from before its pre-skip.
            auto frame = pages.granule;
            if (pages.opusPreSkip >= 0)
                frame = juce::jmax ((juce::int64) 0, frame - pages.opusPreSkip) * info.samplerate / 48000;
            return damaged ("reading its Ogg pages stops at byte " + juce::String (pages.byte) + ", after sample frame " + juce::String (frame) + ": " + pages.problem);
        }
    // Without a Xing or Info frame, an MPEG file's count is libmpg123's estimate from its size.
    const auto declaredByStream = declared >= 0 && (! prints || declaresMpegFrames (source->descriptor));
    if (declaredByStream && counted < declared)
        return damaged ("decoding ends at sample frame " + juce::String (counted) + ofDeclared);
    if (checkMd5 && md5.finish() != flac->md5)
        return damaged ("its " + juce::String (counted) + " decoded sample frames are not those the MD5 signature in its STREAMINFO was made from");
    if (const auto claims = claimsBeyondFile (log, counted); claims.isNotEmpty())
        return damaged ("its header claims more than the file holds, which ends after sample frame " + juce::String (counted) + " (libsndfile: " + claims + ")");
    // An ADPCM or GSM block is whole: the last one is padded past the frames there are.
    source->frames = framesOfBlocks (log, counted);

    // Read again from the start for the render, as a new reader of the same file.
    sf_close (source->file);
    source->file = nullptr;
    SF_INFO again{};
    const DecoderOutput decoder (prints, name, source->decoderSaid);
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
        int got = 0;
        {
            const DecoderOutput decoder (decoderPrints (format), name, decoderSaid);
            got = (int) sf_readf_float (file, interleaved.data(), wanted);
        }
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
