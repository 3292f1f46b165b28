#pragma once

#include "config/settingswriter.h"
#include "core/jobfailure.h"
#include "media/burnin.h"
#include "media/musicbed.h"
#include "media/styledass.h"
#include "tts/servicesettings.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace talvorin::config {

// What start-up did to, or could not do with, the settings file, for the
// front end to tell.
struct SettingsNotice {
    enum class Kind {
        // The setting `subject` cannot be used as given; `detail` says what it
        // takes. Its default is used.
        ValueRefused,
        // The setting `subject` holds a line break or another control
        // character. Its default is used.
        ControlCharacters,
        // music_volume (`detail`, in percent) became music_below_voice (belowDb).
        MusicVolumeConverted,
        // The folder of the file `subject` cannot be made.
        FolderUnmade,
        // The file `subject` cannot be made, made its owner's alone (and so
        // was not made), or written.
        FileUnmade,
        FileUnrestrictable,
        FileUnwritten,
        // The file `subject` holds keys others may read, and that cannot be changed.
        StillReadableByOthers,
        // The file held keys others could read: it is now its owner's alone.
        Restricted,
    };
    Kind kind;
    QString subject;
    QString detail;
    double belowDb = 0;
};

struct AppSettings {
    tts::ServiceSettings services;
    // The file they were read from.
    QString filePath;
    QString moreSoftwareUrl;
    // work_folder: where the window works; empty for its default
    // (chooseWorkFolder).
    QString workFolder;
    // Names of the settings every front end needs that have no value (never
    // their values).
    QStringList missing;
    // The file was made by this start: the program's first.
    bool created = false;
    // What start-up did to or could not do with the settings file.
    QList<SettingsNotice> notices;
    // music_below_voice, music_ducking, music_fade_in, music_fade_out.
    media::MixLevels mix;
    // loudness_target, true_peak.
    media::LoudnessTarget loudness;
    // subtitle_font, subtitle_size, subtitle_colour, subtitle_outline_colour,
    // subtitle_position.
    media::SubtitleStyle subtitles;
    // video_fit: footage shorter than the speech is looped (loop) or held on
    // its last frame (freeze).
    media::VideoFit videoFit = media::kDefaultVideoFit;
    // speech_cache_mb: how much speech is kept for the next saves; 0 keeps none.
    qint64 speechCacheMb = 500;
    // last_<kind>_folder: where the user last chose a file of each kind
    // (kFileKinds), for the next dialog of that kind; missing when never.
    QHash<QString, QString> lastFolders;
};

// The services' public addresses, as their documentation gives them: JD's
// AI platform (aidoc.jd.com) and Baidu's speech synthesis.
constexpr const char kJdTtsAddress[] = "https://aiapi.jd.com";
constexpr const char kBaiduTokenAddress[] = "https://aip.baidubce.com";
constexpr const char kBaiduTtsAddress[] = "https://tsn.baidu.com";

// The kinds of file the window's dialogs choose, each remembering its folder:
// texts to import, music, videos, background pictures, exports, projects and
// segment tables.
const QStringList kFileKinds{"text", "music", "video", "picture", "export", "project", "table"};

// The INI file: $TALVORIN_CONFIG, or talvorin/talvorin.ini in the user's
// configuration folder.
QString settingsFilePath();
// Reads the INI file (UTF-8) once; every key can be overridden by the environment
// variable TALVORIN_<KEY> (upper case). A missing file is created, readable by
// its owner only, with every key present under a comment line saying what it
// is, the services' public addresses filled in and the rest empty; an
// existing one that others may read is restricted to its owner.
AppSettings loadSettings();
// Sets keys in the settings file through its one writer (writeSettings); a
// file that is not there (deleted while the program ran) is first made as
// start-up makes it, its owner's alone. False when it cannot be written.
bool changeSettings(const QList<SettingChange> &changes);
// Remembers how far under the voice the music lies (dB) in the settings file
// as music_below_voice; false when the file cannot be written.
bool saveMusicBelowVoice(double db);
// Remembers the folder where the user last chose a file of the kind, as
// last_<kind>_folder; false when the file cannot be written.
bool saveLastFolder(const QString &kind, const QString &folder);
// Remembers how burnt-in subtitles look (subtitle_font, subtitle_size,
// subtitle_colour, subtitle_outline_colour, subtitle_position,
// subtitle_margin) in the settings file; false when it cannot be written.
bool saveSubtitleStyle(const media::SubtitleStyle &style);

} // namespace talvorin::config
