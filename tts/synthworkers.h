#pragma once

#include "progresschannel.h"
#include "servicesettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

using Sleeper = std::function<void(double seconds)>;
// The real sleep that jobs use outside tests.
void sleepSeconds(double seconds);

// What a synthesis worker reads besides its own arguments: the service
// settings, the running job's speed and pitch labels, the progress channel and
// the sleep between chunks.
struct SynthContext {
    ServiceSettings settings;
    QString speedLabel;
    QString pitchLabel;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
};

// Pause after every chunk that does not end its worker.
constexpr double kChunkPauseSeconds = 0.2;

QString chunkPath(const QString &mp3dirpath, int index);
// Creates or empties the file and writes the bytes; throws when it cannot.
void savewav(const QByteArray &audio, const QString &path);

bool getbdmp3_api(const SynthContext &ctx, const QString &path, const QString &text,
                  const QString &colory);

// The workers walk chunk indexes [start_num, min(end_num, kx_list.size())).
// A JD or token failure ends a worker by throwing; its thread reports it.
void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const QString &colory, const QString &mp3dirpath);
void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const QString &colory, const QString &mp3dirpath);
void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QStringList &colory_list,
                        const QStringList &spd_list, const QStringList &pit_list,
                        const QString &mp3dirpath);
