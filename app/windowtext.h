#pragma once

#include "config/pronunciationfile.h"
#include "config/settings.h"
#include "config/textimport.h"
#include "core/jobfailure.h"
#include "core/jobstage.h"
#include "core/workplace.h"
#include "jobs/donenotice.h"
#include "jobs/draftfile.h"
#include "jobs/exportspeech.h"
#include "jobs/jobrunner.h"
#include "jobs/synthesis.h"

#include <QString>
#include <QStringList>

namespace talvorin::app {

// The window's words for what the jobs report, shown in the status bar and
// beside the progress bar exactly so. Where the words name a control, they
// name the window's (增加一行, 添加视频, 设置); the command line has its own
// table (cli/clitext).

QString windowText(const core::JobFailure &failure);
// A failure with nothing to name, met by a check the window makes itself.
QString windowText(core::FailureKind kind);
// A failure that is no JobFailure (an unforeseen one).
QString windowUnforeseenFailureText();
// Why a job failed, or the warning of one that got past a failure; empty for
// a stop or a plain success (which the job tells with its DoneNotice).
QString windowText(const jobs::JobOutcome &outcome);
QString windowText(const core::StageReport &stage);
QString windowText(const jobs::DoneNotice &notice);
// What start-up did to, or could not do with, the settings file.
QString windowText(const config::SettingsNotice &notice);
// What reading the last draft met.
QString windowText(const jobs::DraftNotice &notice);
// What reading the dictionary file at path met; none when all went well.
QStringList windowDictionaryNotices(const QString &path,
                                    const config::LoadedPronunciations &loaded);
// Why the text file at path could not be read; empty when it was.
QString windowText(const config::TextFile &file, const QString &path);
// What settling the work folder at start-up has to tell.
QString windowText(const core::WorkFolderNotice &notice);
// What 导出 did.
QString windowText(const jobs::ExportResult &exported);
// The question before a save estimated at over an hour.
QString windowText(const jobs::LongSynthesis &save);
// The settings that have no value, and where to fill them in.
QString windowMissingSettingsText(const QStringList &missing, const QString &settingsFile);
// The tip of a pitch box beside the voice: JD takes no pitch, its voices
// have one, and their box says so; empty for a voice that takes one.
QString windowPitchTip(const QString &voiceLabel);
// The suggested video length (HH:MM:SS) after a save.
QString windowSuggestedLengthText(const QString &length);

} // namespace talvorin::app
