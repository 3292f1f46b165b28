#pragma once

#include "media/mp3encoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace talvorin::media {

// One MP3 piece: a file of frames without a Xing/LAME frame, as Mp3Encoder
// writes it, and what its encoding says of them.
struct Mp3Piece {
    QString path;
    EncodedMp3 encoded;
};

// The length in bytes of the MPEG layer III frame whose header starts at
// `header` (4 bytes); 0 when it is no such header.
int mp3FrameBytes(const unsigned char *header);

// Writes output: one Xing/LAME frame for the whole (made from `tag`, a
// lameTagTemplate of the pieces' format: their frame and byte counts, a seek
// table, the first piece's delay and the last one's padding, both CRCs),
// then every piece's frames in order, as they are. Each piece was encoded
// from silence and ends in it, so the pieces decode one after the other as
// they decode alone: piece k's first sample lies samplesPerFrame x (frames of
// the pieces before it) samples into the decoded file. Throws JobFailure.
void joinMp3Pieces(const QList<Mp3Piece> &pieces, const QByteArray &tag, const QString &output);

// Samples a gapless decoder gives for the joined pieces.
qint64 joinedSamples(const QList<Mp3Piece> &pieces);

} // namespace talvorin::media
