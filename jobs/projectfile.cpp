#include "jobs/projectfile.h"

#include "jobs/pausetable.h"
#include "media/styledass.h"
#include "tts/voicecatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvorin::jobs {

namespace {

const QStringList kFollowColumns{"voice", "speed", "pitch", "pause"};

QString sizeText(const QSize &size) {
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

QJsonObject rowJson(const SegmentRow &row) {
    return {{"text", row.text},
            {"voice", row.voiceLabel},
            {"speed", row.speedLabel},
            {"pitch", row.pitchLabel},
            {"pause", pauseSeconds(row.pauseLabel)}};
}

// What a project reads from its JSON, each value checked as it is taken.
class Reader {
public:
    explicit Reader(QString folder) : folder_(std::move(folder)) {}

    QString text(const QJsonObject &object, const char *key) const {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined() && !value.isString())
            fail(QString("“%1”应为文字").arg(key));
        return value.toString();
    }
    // A caption of the list, or the given one when the key is left out.
    QString caption(const QJsonObject &object, const char *key, const QStringList &captions,
                    const QString &fallback, const QString &what) const {
        if (!object.contains(key))
            return fallback;
        const QString given = text(object, key);
        if (!captions.contains(given))
            fail("未知的" + what + "“" + given + "”");
        return given;
    }
    QString path(const QJsonObject &object, const char *key) const {
        const QString given = text(object, key);
        if (given.isEmpty() || QFileInfo(given).isAbsolute())
            return given;
        return QDir::cleanPath(folder_ + "/" + given);
    }
    SegmentRow row(const QJsonObject &object) const {
        const QJsonValue pause = object.value("pause");
        const int seconds = pause.isUndefined() ? 0 : pause.toInt(-1);
        if (seconds < 0 || seconds > 3 || (pause.isDouble() && pause.toDouble() != seconds))
            fail(QStringLiteral("停顿应为 0 到 3 秒"));
        return SegmentRow{
            text(object, "text"),
            caption(object, "voice", tts::voiceLabels(), tts::voiceLabels()[0], "声音"),
            caption(object, "speed", tts::speedLabels(), tts::speedLabels()[0], "语速"),
            caption(object, "pitch", tts::pitchLabels(), tts::pitchLabels()[0], "语调"),
            pauseLabelFor(seconds)};
    }
    BackgroundChoice background(const QJsonObject &object) const {
        BackgroundChoice choice;
        choice.picture = path(object, "picture");
        choice.colour = text(object, "colour");
        if (!choice.colour.isEmpty() && !media::parseRgb(choice.colour))
            fail("背景颜色“" + choice.colour + "”应为 #RRGGBB");
        if (object.contains("size")) {
            const QStringList sides = text(object, "size").split('x');
            const QSize size(sides.value(0).toInt(), sides.value(1).toInt());
            const auto fits = [](int side) { return side >= 16 && side <= 4096 && side % 2 == 0; };
            if (sides.size() != 2 || !fits(size.width()) || !fits(size.height()))
                fail("画面大小“" + text(object, "size") + "”应为 宽x高，如 1080x1920");
            choice.size = size;
        }
        return choice;
    }
    [[noreturn]] static void fail(const QString &why) { throw ProjectError(why.toStdString()); }

private:
    QString folder_;
};

} // namespace

QList<SegmentRow> segmentRowsOf(const SegmentTable &table) {
    QList<SegmentRow> rows = table.rows;
    if (rows.isEmpty())
        return rows;
    const SegmentRow first = rows.first();
    for (SegmentRow &row : rows) {
        if (table.follow[0])
            row.voiceLabel = first.voiceLabel;
        if (table.follow[1])
            row.speedLabel = first.speedLabel;
        if (table.follow[2])
            row.pitchLabel = first.pitchLabel;
        if (table.follow[3])
            row.pauseLabel = first.pauseLabel;
    }
    return rows;
}

QByteArray projectJson(const Project &project) {
    QJsonArray rows;
    for (const SegmentRow &row : project.table.rows)
        rows << rowJson(row);
    QJsonObject table{{"rows", rows}};
    if (project.table.controlRow) {
        QJsonObject follow;
        for (int i = 0; i < kFollowColumns.size(); ++i)
            follow.insert(kFollowColumns[i], project.table.follow[i]);
        table.insert("followRow2", follow);
    }
    const QJsonObject root{
        {"version", kProjectVersion},
        {"mode", project.mode == InputMode::Segments ? "segments" : "text"},
        {"text", project.text},
        {"voice", project.voiceLabel},
        {"speed", project.speedLabel},
        {"pitch", project.pitchLabel},
        {"segments", table},
        {"music", project.musicPath},
        {"video", project.videoPath},
        {"background", QJsonObject{{"picture", project.background.picture},
                                   {"colour", project.background.colour},
                                   {"size", sizeText(project.background.size)}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Project readProject(const QByteArray &json, const QString &folder) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        Reader::fail(QStringLiteral("不是 Talvorin 工程文件（内容不是完整的 JSON）"));
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value("version");
    if (!version.isDouble() || version.toInt() < 1)
        Reader::fail(QStringLiteral("不是 Talvorin 工程文件（没有版本号）"));
    if (version.toInt() > kProjectVersion)
        Reader::fail(
            QString("这个工程文件来自更新的程序（版本 %1），请先升级程序").arg(version.toInt()));
    const Reader read(folder);
    Project project;
    const QString mode = read.text(root, "mode");
    if (mode != "text" && mode != "segments" && !mode.isEmpty())
        Reader::fail("未知的模式“" + mode + "”");
    project.mode = mode == "segments" ? InputMode::Segments : InputMode::SingleText;
    project.text = read.text(root, "text");
    project.voiceLabel =
        read.caption(root, "voice", tts::voiceLabels(), project.voiceLabel, "声音");
    project.speedLabel =
        read.caption(root, "speed", tts::speedLabels(), project.speedLabel, "语速");
    project.pitchLabel =
        read.caption(root, "pitch", tts::pitchLabels(), project.pitchLabel, "语调");
    const QJsonObject table = root.value("segments").toObject();
    for (const QJsonValue row : table.value("rows").toArray())
        project.table.rows << read.row(row.toObject());
    project.table.controlRow = table.contains("followRow2") || !project.table.rows.isEmpty();
    // A table written by hand without the control row's choices: each row
    // is spoken as it says.
    const QJsonObject follow = table.value("followRow2").toObject();
    for (int i = 0; i < kFollowColumns.size(); ++i)
        project.table.follow[i] = follow.value(kFollowColumns[i]).toBool(false);
    project.musicPath = read.path(root, "music");
    project.videoPath = read.path(root, "video");
    project.background = read.background(root.value("background").toObject());
    return project;
}

Project readProjectFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Reader::fail("无法打开文件：" + path);
    return readProject(file.readAll(), QFileInfo(path).absolutePath());
}

QStringList dropMissingFiles(Project *project) {
    QStringList missing;
    for (QString *path : {&project->musicPath, &project->videoPath, &project->background.picture}) {
        if (!path->isEmpty() && !QFileInfo(*path).isFile()) {
            missing << *path;
            path->clear();
        }
    }
    return missing;
}

JobInputs jobInputsOf(const Project &project) {
    JobInputs inputs;
    inputs.text = project.text;
    inputs.voiceLabel = project.voiceLabel;
    inputs.speedLabel = project.speedLabel;
    inputs.pitchLabel = project.pitchLabel;
    inputs.mode = project.mode;
    if (project.mode == InputMode::Segments)
        inputs.segmentRows = segmentRowsOf(project.table);
    inputs.musicPath = project.musicPath;
    inputs.videoPath = project.videoPath;
    inputs.background = project.background;
    return inputs;
}

} // namespace talvorin::jobs
