#pragma once

#include "jobs/jobinputs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <stdexcept>

namespace talvorin::jobs {

// A project or draft that cannot be read; the message is plain Chinese.
class ProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The segment table as the window shows it, before the control row's rules:
// whether its control row is there yet, which columns (voice, speed, pitch,
// pause) the control row has follow row 2, and every row's own choices.
struct SegmentTable {
    bool controlRow = false;
    std::array<bool, 4> follow{false, true, true, true};
    QList<SegmentRow> rows;
};

// The segments a save takes from the table: a column that follows row 2
// gives every row row 2's choice.
QList<SegmentRow> segmentRowsOf(const SegmentTable &table);

// What the user is working on, as a draft and a project keep it: the editor's
// text with its voice, speed and pitch, the segment table, which of the two a
// save takes, and the music, video or background that saves and merges use
// (each empty when none is chosen).
struct Project {
    InputMode mode = InputMode::SingleText;
    QString text;
    QString voiceLabel = QStringLiteral("静静-女声");
    QString speedLabel = QStringLiteral("正常-2级");
    QString pitchLabel = QStringLiteral("正常");
    SegmentTable table;
    QString musicPath;
    QString videoPath;
    BackgroundChoice background;
};

// The version written into every project; a file of a later one is refused.
constexpr int kProjectVersion = 1;

// The project as the UTF-8 JSON of a .talvorin file (README, Projects).
QByteArray projectJson(const Project &project);
// Reads a project; a relative path in it is taken from `folder`. Throws
// ProjectError for what is not such a file, a later version, or a caption,
// pause, colour or size the program does not know.
Project readProject(const QByteArray &json, const QString &folder);
// readProject of the file, its paths taken from its own folder.
Project readProjectFile(const QString &path);
// Takes out of the project the music, video and background picture that are
// not there; returns their paths.
QStringList dropMissingFiles(Project *project);
// The inputs a save of the project takes, as the window would take them.
JobInputs jobInputsOf(const Project &project);

} // namespace talvorin::jobs
