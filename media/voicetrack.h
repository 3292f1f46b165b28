#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <cstdio>
#include <memory>

namespace talvorin::media {

// The levelled voice of a save laid out as its MP3 holds it: each piece's
// samples (a file of raw mono floats) from its offset on, silence between and
// after. It is read from disk as it is needed, never held whole.
struct VoiceTrack {
    struct Piece {
        QString pcmPath;
        qint64 offset = 0;
        qint64 samples = 0;
    };
    QList<Piece> pieces;
    qint64 samples = 0;
    long rate = 0;
    // The level (dB full scale) of each 10 ms of the whole track.
    QVector<float> levels;

    // Reads the track from its start, block by block.
    class Reader {
    public:
        explicit Reader(const VoiceTrack &track);
        ~Reader();
        // Fills up to `frames` samples; fewer only at the end, 0 after it.
        // Throws JobFailure (FileError) when a piece cannot be read.
        size_t read(float *mono, size_t frames);

    private:
        const VoiceTrack &track_;
        qint64 at_ = 0;
        int piece_ = 0;
        FILE *file_ = nullptr;
    };
};

// The window of the track's levels.
constexpr double kVoiceLevelSeconds = 0.01;

// Writes mono samples as a raw float file; throws JobFailure (FileError).
void writePcm(const QString &path, const std::vector<float> &mono);

} // namespace talvorin::media
