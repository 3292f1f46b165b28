/*
 * Joins encoded MP3 pieces into one file by copying their frames untouched and rewriting a single
 * tag frame to describe the whole. Joining takes two passes over the piece files: the first walks
 * the frame headers to collect offsets, sizes and a running CRC, the second copies the bytes
 * behind the finished tag. Both passes must see the same bytes, so the piece files may not change
 * in between. The frame-length calculation carries the rest, since it both checks the tag template
 * and steps from frame to frame.
 */
#include "media/mp3join.h"

#include "core/jobfailure.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <vector>

namespace talvorin::media {

namespace {

// CRC-16 as the LAME tag keeps it (polynomial 0x8005, reflected, from 0).
quint16 crc16(quint16 crc, const unsigned char *bytes, qint64 count) {
    // Built on the first call and shared by later ones; entry 1, for example, comes to 0xC0C1
    // after its eight shifts.
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (int i = 0; i < 256; ++i) {
            quint16 value = static_cast<quint16>(i);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? static_cast<quint16>((value >> 1) ^ 0xA001)
                                    : static_cast<quint16>(value >> 1);
            t[static_cast<size_t>(i)] = value;
        }
        return t;
    }();
    // Passing an earlier result as crc carries on from it, so chaining the pieces gives the same
    // value as one run over their joined bytes.
    for (qint64 i = 0; i < count; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

// Keeps only the low `width` bytes of value and overwrites in place, so the tag never changes
// size.
void putBigEndian(QByteArray &bytes, int at, quint32 value, int width) {
    for (int k = 0; k < width; ++k)
        bytes[at + k] = static_cast<char>((value >> (8 * (width - 1 - k))) & 0xFF);
}

quint32 bigEndian(const QByteArray &bytes, int at) {
    quint32 value = 0;
    // The cast to unsigned char stops bytes from 0x80 up being sign-extended into the higher ones.
    for (int k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

bool isMpeg1(const unsigned char *header) {
    return ((header[1] >> 3) & 3) == 3;
}

// The Xing block lies behind the 4-byte header and this side information: at byte 13 for mono at
// 22,050 Hz, at byte 36 for stereo at 44,100 Hz.
int sideInfoBytes(const unsigned char *header) {
    const bool mono = ((header[3] >> 6) & 3) == 3;
    return isMpeg1(header) ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

// Where the fields of a LAME tag frame lie.
struct TagLayout {
    int frames, bytes, toc, lame;
};

TagLayout layoutOf(const QByteArray &tag) {
    const auto *header = reinterpret_cast<const unsigned char *>(tag.constData());
    const int xing = 4 + sideInfoBytes(header);
    const QByteArray id = tag.mid(xing, 4);
    // Flags of 0x0F mean that frame count, byte count, seek table and quality are all present.
    // Only then are the offsets below fixed: 8 + 4 + 4 + 100 + 4 puts the LAME part 120 bytes
    // after the Xing id.
    if (mp3FrameBytes(header) != tag.size() || (id != "Xing" && id != "Info") ||
        bigEndian(tag, xing + 4) != 0x0F || tag.mid(xing + 120, 4) != "LAME")
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the MP3 encoder's tag frame is not as expected");
    return {xing + 8, xing + 12, xing + 16, xing + 120};
}

// The file offset of every frame of a piece's bytes, from `base`.
void frameOffsets(const QByteArray &frames, qint64 base, std::vector<qint64> *offsets) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(frames.constData());
    for (int at = 0; at + 4 <= frames.size();) {
        const int length = mp3FrameBytes(bytes + at);
        // A length of 0 would keep the loop in place forever, and a frame running past the end
        // means the piece was cut short.
        if (length <= 0 || at + length > frames.size())
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   "an MP3 piece holds a broken frame");
        offsets->push_back(base + at);
        at += length;
    }
}

QByteArray readPiece(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::JobFailure(core::FailureKind::MediaFailed, "cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

int mp3FrameBytes(const unsigned char *header) {
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0 || ((header[1] >> 1) & 3) != 1)
        return 0;
    static const int mpeg1Rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int sampleRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const int version = (header[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    // Besides refusing reserved values and free-format frames, whose length the header doesn't
    // give, this keeps the table lookups in range: the bitrate tables end at index 14.
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? mpeg1Rates : mpeg2Rates)[bitrateIndex];
    const int rate = sampleRates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    const int padding = (header[2] >> 1) & 1;
    // A frame holds 1152 samples in MPEG-1 and 576 otherwise; an eighth of that, times 1000 for
    // kbit, gives the factors. At 64 kbit/s and 22,050 Hz, 72000 * 64 / 22050 rounds down to 208
    // bytes, or 209 with padding.
    return (mpeg1 ? 144000 : 72000) * kbps / rate + padding;
}

qint64 joinedSamples(const QList<Mp3Piece> &pieces) {
    if (pieces.isEmpty())
        return 0;
    qint64 decoded = 0;
    for (const Mp3Piece &piece : pieces)
        decoded += piece.encoded.decodedSamples();
    // The decoder's delay moves the sound later, so what is cut at the start is spared at the end
    // and the two cancel out. 100 frames of 576 samples with delay 576 and padding 1000 leave
    // 56,024. Delays and paddings between pieces stay in as silence.
    return decoded - pieces.first().encoded.delay - kDecoderDelay -
           (pieces.last().encoded.padding - kDecoderDelay);
}

void joinMp3Pieces(const QList<Mp3Piece> &pieces, const QByteArray &tagTemplate,
                   const QString &output) {
    if (pieces.isEmpty())
        throw core::JobFailure(core::FailureKind::MediaFailed, "no MP3 piece to join");
    QByteArray tag = tagTemplate;
    const TagLayout layout = layoutOf(tag);
    // Read once for the counts and CRC, once more to copy: one piece is held
    // at a time, never the whole speech.
    std::vector<qint64> offsets;
    // Starts at the tag's size, so frame offsets count from the start of the output file.
    qint64 total = tag.size();
    quint16 musicCrc = 0;
    for (const Mp3Piece &piece : pieces) {
        const QByteArray frames = readPiece(piece.path);
        frameOffsets(frames, total, &offsets);
        musicCrc = crc16(musicCrc, reinterpret_cast<const unsigned char *>(frames.constData()),
                         frames.size());
        total += frames.size();
    }
    const qint64 count = static_cast<qint64>(offsets.size());
    putBigEndian(tag, layout.frames, static_cast<quint32>(count), 4);
    putBigEndian(tag, layout.bytes, static_cast<quint32>(total), 4);
    // The seek table: where (in 256ths of the file) each hundredth of the
    // playing time starts.
    for (int i = 0; i < 100; ++i) {
        // Rounds down to a whole frame: with 250 frames, entry 50 points at frame 125. Under 100
        // frames, neighbouring entries share one.
        const qint64 at = offsets[static_cast<size_t>(std::min(count - 1, i * count / 100))];
        tag[layout.toc + i] = static_cast<char>(std::min<qint64>(255, at * 256 / total));
    }
    const int delay = pieces.first().encoded.delay;
    const int padding = pieces.last().encoded.padding;
    // Two 12-bit numbers in three bytes, so each must stay below 4096: delay 576 and padding 1000
    // become 24 03 E8 in hex.
    putBigEndian(tag, layout.lame + 21, static_cast<quint32>((delay << 12) | padding), 3);
    putBigEndian(tag, layout.lame + 28, static_cast<quint32>(total), 4);
    putBigEndian(tag, layout.lame + 32, musicCrc, 2);
    // Must come last: this CRC covers every tag byte before it, including all the fields filled in
    // above.
    putBigEndian(
        tag, layout.lame + 34,
        crc16(0, reinterpret_cast<const unsigned char *>(tag.constData()), layout.lame + 34), 2);

    // QSaveFile writes to a temporary file and replaces output only on commit, so a throw before
    // then, even from reading a piece, leaves an existing output as it was.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        throw core::JobFailure::naming(core::FailureKind::FileError, output,
                                       "cannot write " + output.toStdString());
    bool written = file.write(tag) == tag.size();
    for (const Mp3Piece &piece : pieces) {
        const QByteArray frames = readPiece(piece.path);
        written = written && file.write(frames) == frames.size();
    }
    if (!written || !file.commit())
        throw core::JobFailure::naming(core::FailureKind::FileError, output,
                                       "cannot write " + output.toStdString());
}

} // namespace talvorin::media
