#pragma once

#include "config/pronunciationfile.h"
#include "config/settings.h"
#include "config/textimport.h"
#include "core/jobfailure.h"
#include "core/jobstage.h"
#include "jobs/jobrunner.h"
#include "jobs/mergejob.h"
#include "jobs/synthesis.h"

#include <QString>
#include <QStringList>

namespace talvorin::cli {

// The command line's words for what the jobs report, on standard error
// exactly so. Where the words name a way to act, they name the command
// line's options (--video, --force) and the settings file; the window has its
// own table (app/windowtext).

QString cliText(const core::JobFailure &failure);
// A failure the command line meets itself, naming a file (subject).
QString cliText(core::FailureKind kind, const QString &subject);
// Why a job failed, or the warning of one that got past a failure; empty for
// a stop or a plain success.
QString cliText(const jobs::JobOutcome &outcome);
QString cliText(const core::StageReport &stage);
// The line before a save estimated at over an hour.
QString cliText(const jobs::LongSynthesis &save);
// How a merge's picture came to last as long as its speech; empty when the
// footage needed nothing.
QString cliText(const jobs::MergeResult &merged);
// The settings that have no value, and where to fill them in.
// What start-up did to, or could not do with, the settings file.
QString cliText(const config::SettingsNotice &notice);
// Why the text file at path (or standard input) could not be read; empty
// when it was.
QString cliText(const config::TextFile &file, const QString &path);
// What reading the dictionary file at path met; none when all went well.
QStringList cliDictionaryNotices(const QString &path, const config::LoadedPronunciations &loaded);
QString cliMissingSettingsText(const QStringList &missing, const QString &settingsFile);

} // namespace talvorin::cli
