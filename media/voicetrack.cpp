/*
 * Plays separate raw float files back as one continuous mono track, filling the gaps with silence,
 * and writes files in that same headerless form. The reader keeps its position, current piece and
 * open file between calls, so blocks of any size join up. It only moves forward, which requires
 * the pieces to be in order of offset.
 */
#include "media/voicetrack.h"

#include "core/jobfailure.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace talvorin::media {

// Only a reference is kept, so the track must outlive its reader.
VoiceTrack::Reader::Reader(const VoiceTrack &track) : track_(track) {}

VoiceTrack::Reader::~Reader() {
    if (file_)
        std::fclose(file_);
}

size_t VoiceTrack::Reader::read(float *mono, size_t frames) {
    size_t done = 0;
    while (done < frames && at_ < track_.samples) {
        // Past the pieces read so far: the next one starts, or silence lasts until it does.
        while (piece_ < track_.pieces.size() &&
               at_ >= track_.pieces[piece_].offset + track_.pieces[piece_].samples) {
            if (file_)
                std::fclose(file_);
            file_ = nullptr;
            ++piece_;
        }
        const bool inPiece = piece_ < track_.pieces.size() && at_ >= track_.pieces[piece_].offset;
        const qint64 until =
            piece_ < track_.pieces.size()
                ? (inPiece ? track_.pieces[piece_].offset + track_.pieces[piece_].samples
                           : track_.pieces[piece_].offset)
                : track_.samples;
        // Each pass stops at the nearest of the space left, the next piece boundary and the
        // track's end. With a piece of 50 samples at offset 100, position 120 and 1000 wanted, it
        // takes 30.
        const size_t n = static_cast<size_t>(std::min<qint64>(
            static_cast<qint64>(frames - done), std::min(until, track_.samples) - at_));
        if (!inPiece) {
            std::memset(mono + done, 0, n * sizeof(float));
        } else {
            const VoiceTrack::Piece &piece = track_.pieces[piece_];
            // The file stays open across calls and is positioned only here; the seek is nonzero
            // when an earlier piece ran past this one's start. A sample takes 4 bytes.
            if (!file_) {
                file_ = std::fopen(QFile::encodeName(piece.pcmPath).constData(), "rb");
                if (!file_ ||
                    std::fseek(file_, static_cast<long>((at_ - piece.offset) * 4), SEEK_SET) != 0)
                    throw core::JobFailure(core::FailureKind::FileError,
                                           "cannot read " + piece.pcmPath.toStdString());
            }
            if (std::fread(mono + done, sizeof(float), n, file_) != n)
                throw core::JobFailure(core::FailureKind::FileError,
                                       "cannot read " + piece.pcmPath.toStdString());
        }
        done += n;
        at_ += static_cast<qint64>(n);
    }
    return done;
}

void writePcm(const QString &path, const std::vector<float> &mono) {
    QFile file(path);
    const qint64 bytes = static_cast<qint64>(mono.size() * sizeof(float));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(mono.data()), bytes) != bytes)
        throw core::JobFailure::naming(core::FailureKind::FileError, path,
                                       "cannot write " + path.toStdString());
}

} // namespace talvorin::media
