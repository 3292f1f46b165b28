#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace talvorin::config {

// One key the program sets in the settings file: its new value, or none to
// take the key out.
struct SettingChange {
    QString key;
    std::optional<QString> value;
};

// The one writer of the settings file (the music level, the subtitle style,
// the dialogs' folders, the conversion of an earlier version's keys): only
// the lines of the keys it sets change, in place, and a key the file lacks is
// added after the last key of its [General] part; every other byte (comments,
// blank lines, keys it does not know, their order, line ends) stays as it
// was. A value the environment gives the key (TALVORIN_<KEY>) is this run's
// alone and is never written. The file is replaced in one step, keeping its
// permissions (and written where a link points). False when it cannot be
// written or a value holds a control character.
bool writeSettings(const QString &path, const QList<SettingChange> &changes);

// The environment variable that gives the key's value for this run alone:
// TALVORIN_<KEY>, the key in capitals.
QByteArray settingEnvironmentName(const QString &key);

// A value as the settings reader takes it back unchanged: quoted, with "\"
// and '"' escaped, where a character would otherwise cut it, split it into a
// list or be trimmed away.
QString settingText(const QString &value);

} // namespace talvorin::config
