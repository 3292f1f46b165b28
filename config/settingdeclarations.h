#pragma once

#include "config/settings.h"
#include "tts/voicecatalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvorin::config {

// What a setting's value may be, which decides how the file's text is checked.
enum class SettingKind {
    // Taken as it stands: keys, a path, a page.
    Text,
    // A service's address: taken as it stands, checked (isServiceAddress)
    // when a request needs it.
    Address,
    // A finite number within [low, high].
    Number,
    // #RRGGBB ("#" may be left out).
    Colour,
    // One of the choices, in any case.
    Choice,
    // A font name: no comma, which would end the font's field in the
    // subtitle style line.
    FontName,
};

// One key of the settings file, declared once: everything the program does
// with the key (reading it over its environment variable, checking it with
// its notice, writing it, its comment line in a new file) comes from here,
// and tst_settings holds the README's table of settings to it.
struct SettingDeclaration {
    const char *key;
    SettingKind kind;
    // The comment line above the key in a new settings file; "{default}"
    // and "{range}" stand for the default and low-high.
    const char *help;
    // The value as the file would hold it, read from the settings; from
    // AppSettings{} it is the default (empty for none), so the one place of a
    // default is the member it is read from (media's MixLevels,
    // LoudnessTarget and SubtitleStyle, kDefaultVideoFit, AppSettings).
    QString (*valueIn)(const AppSettings &settings);
    // Stores a value the check took (checkedValue).
    void (*store)(AppSettings &settings, const QString &value);
    // Numbers only: the range, and "off" taken besides it.
    double low = 0;
    double high = 0;
    bool takesOff = false;
    // Numbers only: a "%" may follow the number.
    bool takesPercentSign = false;
    // Said after the range in the notice of a number that cannot be used.
    const char *unit = "";
    // Choices only: the words it takes.
    QStringList choices = {};
    // The service whose requests need the setting: every front end names it
    // when it is empty. None for the optional ones.
    std::optional<tts::Provider> service = std::nullopt;
    // Its value in the file made at the first start: the services' public
    // addresses, else empty.
    const char *newFileValue = "";
};

// Every setting, in the order of the settings file.
const QList<SettingDeclaration> &settingDeclarations();
// The declaration of the key; nullptr for a key the file does not declare.
const SettingDeclaration *settingDeclaration(const QString &key);

// Text and addresses: their value is never checked on reading, and so has no
// notice.
bool takenAsItStands(const SettingDeclaration &setting);
// The default as the file would hold it; empty for a setting without one.
QString settingDefault(const SettingDeclaration &setting);
// The comment line above the key in a new settings file.
QString settingHelp(const SettingDeclaration &setting);
// What the setting takes, as its notice says it; empty for those taken as
// they stand (Text, Address).
QString settingTakes(const SettingDeclaration &setting);
// The value as the setting stores it (a number without its "%", a choice or
// "off" in lower case, a colour as #RRGGBB), or nothing when the text cannot
// be used. Text and addresses are taken as they stand.
std::optional<QString> checkedValue(const SettingDeclaration &setting, const QString &text);

// A finite number within [low, high], or nothing (empty, out of range, nan, inf).
std::optional<double> numberIn(const QString &text, double low, double high);

// The changes that write the keys' values as the settings hold them.
QList<SettingChange> settingChanges(const AppSettings &settings, const QStringList &keys);

} // namespace talvorin::config
