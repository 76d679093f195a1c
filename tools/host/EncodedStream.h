#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zolvan::host
{
/** What a compressed file says of itself, read from its bytes apart from its decoder: libsndfile's
    decoders pass over much of what they cannot decode, so the render tool checks the stream
    against its own declarations. Every length read from the file is bounded by what was read. */

/** The fields of a FLAC file's STREAMINFO block that a decode is checked against. */
struct FlacStreamInfo
{
    juce::int64 totalFrames = 0; // 0: not known to the encoder
    int channels = 0, bitsPerSample = 0;
    std::array<std::uint8_t, 16> md5{};
    bool hasMd5 = false; // all zeros: the encoder computed none
};

/** The file's STREAMINFO (after an ID3v2 tag, if any); nothing when it does not start as FLAC. */
std::optional<FlacStreamInfo> readFlacStreamInfo (int descriptor);

/** MD5 (RFC 1321), fed in pieces: FLAC's signature of its samples. */
class Md5
{
public:
    void add (const std::uint8_t* data, size_t size);
    std::array<std::uint8_t, 16> finish();

private:
    void block (const std::uint8_t* data);
    std::array<std::uint32_t, 4> state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::array<std::uint8_t, 64> pending{};
    std::uint64_t length = 0;
};

/** What a walk over an Ogg file's pages found. */
struct OggPages
{
    juce::String problem;    // empty when every page is whole and in order, and the stream ends
    juce::int64 byte = 0;    // where the problem is
    juce::int64 granule = 0; // the granule position of the last whole page before it
    int opusPreSkip = -1;    // an Opus stream's samples before its first, at 48 kHz
};

/** Walks the pages of an Ogg file from its start: each begins where the last ended, passes its
    checksum, follows the last of its stream in sequence and belongs to the one stream the file
    begins with, and the last one ends that stream at the file's end. */
OggPages walkOggPages (int descriptor);

/** Whether an MPEG audio file's first frame is a Xing or Info frame that gives the frames of the
    stream, which libmpg123 then reports; otherwise its count is an estimate from the file's size. */
bool declaresMpegFrames (int descriptor);
} // namespace zolvan::host
