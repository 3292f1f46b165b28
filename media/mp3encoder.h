#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>

namespace talvorin::media {

// The rates every published MP3 is written at. FFmpeg 5.1 (Debian 12)
// misreads a band of every 24 kHz MP3, so the services' 24 kHz never reaches
// a published file: speech goes out at 22,050 Hz (the same low-rate MPEG-2
// layer, tables correct everywhere), and speech laid over music at 44,100 Hz
// in stereo, the music's own rate in most files.
constexpr long kSpeechRate = 22050;
constexpr long kMixRate = 44100;

// What one encoding wrote: its audio frames (no Xing/LAME frame) and how
// their decoding lines up with the samples given. Decoded one after the
// other from the start of its first frame, the input's first sample comes
// delay + kDecoderDelay samples in, and the frames decode to frames x
// samplesPerFrame samples in all (delay + input + padding).
struct EncodedMp3 {
    qint64 frames = 0;
    int samplesPerFrame = 0;
    int delay = 0;
    int padding = 0;
    qint64 samples = 0;
    qint64 bytes = 0;
    int channels = 0;
    long rate = 0;
    // Samples the frames decode to, one after the other.
    qint64 decodedSamples() const { return frames * samplesPerFrame; }
};

// What every MP3 decoder adds to the encoder's delay (the synthesis
// filterbank's), and what a gapless decoder removes with it.
constexpr int kDecoderDelay = 529;

// Encodes float samples with LAME's variable bit rate at quality 2 (about 67
// kbit/s for speech at 22,050 Hz), appending the frames to a file, with no
// Xing/LAME frame: pieces are joined under one such frame (joinMp3Pieces).
class Mp3Encoder {
public:
    // Creates or empties path; throws JobFailure (MediaFailed or FileError).
    Mp3Encoder(int channels, long rate, const QString &path);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;

    // Encodes frames of `channels` interleaved samples.
    void encode(const float *interleaved, size_t frames);
    // Flushes the encoder and closes the file; throws JobFailure.
    EncodedMp3 finish();

private:
    void write(const unsigned char *bytes, int count);

    struct Lame;
    std::unique_ptr<Lame> lame_;
    QString path_;
    FILE *file_ = nullptr;
    int channels_;
    long rate_;
    qint64 samples_ = 0;
    qint64 bytes_ = 0;
};

// The Xing/LAME frame LAME writes at the head of an encoding of this format,
// for joinMp3Pieces to fill in for a whole file.
QByteArray lameTagTemplate(int channels, long rate);

} // namespace talvorin::media
