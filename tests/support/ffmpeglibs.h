#pragma once

#include <QJsonArray>
#include <QString>
#include <QVector>

namespace talvorin::testsupport {

// The tests' FFmpeg oracle in their own process: the same libraries the
// ffmpeg program is made of, without its start-up (it loads some two hundred
// libraries, about 0.2 s of processor time a run, hundreds of runs a suite).

// What `ffmpeg -i path [-af graph] [-ac channels] [-ar rate] -f f32le -`
// gives of a file's first audio stream: interleaved floats, after the filter
// graph when not empty, in the channels and at the rate asked (0: as the
// graph gives them). What the filters log at info level or above (ebur128's
// summary) goes to log. False when the file or the graph fails.
bool ffmpegAudio(const QString &path, const QString &graph, int channels, int rate,
                 QVector<float> *samples, QString *log = nullptr);

// What `ffmpeg -ss seconds -i video -frames:v 1 -vf [filters,]format=gray -f
// rawvideo -` gives: the first frame at or after `seconds` (seeking as ffmpeg
// does before an input), after the filters, as 8-bit grey rows; empty on
// failure.
QByteArray ffmpegGreyFrame(const QString &video, double seconds, const QString &filters = {});

// ffprobe's `-show_entries stream=codec_type,codec_name,width,height,duration,
// channels -of json`: one object per stream with those it has (duration as
// ffprobe writes it, a string of seconds; sample_rate too, as a string).
QJsonArray ffprobeStreams(const QString &path);

} // namespace talvorin::testsupport
