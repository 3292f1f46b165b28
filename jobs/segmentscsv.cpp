#include "jobs/segmentscsv.h"

#include "jobs/pausetable.h"
#include "tts/voicecatalog.h"

#include <QRegularExpression>
#include <QStringList>

namespace talvorin::jobs {

namespace {

// The records of the CSV, each with the line it starts on.
QList<QPair<int, QStringList>> records(const QString &csv) {
    QList<QPair<int, QStringList>> out;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool any = false;
    int line = 1;
    int recordLine = 1;
    for (int i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == '\n') {
            if (any || !field.isEmpty())
                out.append({recordLine, fields << field});
            fields.clear();
            field.clear();
            any = false;
            recordLine = ++line;
        } else if (c != '\r') {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty())
        out.append({recordLine, fields << field});
    return out;
}

const QStringList kEnglishHeader{"text", "voice", "speed", "pitch", "pause"};
const QStringList kChineseHeader{"文字", "声音", "语速", "语调", "停顿"};

// The header row: the English column names or the table's Chinese ones, in
// their order (trailing columns may be left out).
bool isHeader(const QStringList &cells) {
    const QStringList &english = kEnglishHeader;
    const QStringList &chinese = kChineseHeader;
    if (cells.isEmpty() || cells.size() > english.size())
        return false;
    for (int i = 0; i < cells.size(); ++i) {
        const QString cell = cells[i].trimmed().toLower();
        if (cell != english[i] && cell != chinese[i])
            return false;
    }
    return true;
}

QString labelOrDefault(const QString &cell, const QStringList &labels, const QString &fallback,
                       const QString &what, int line) {
    if (cell.trimmed().isEmpty())
        return fallback;
    if (const std::optional<QString> found = tts::matchLabel(cell.trimmed(), labels))
        return *found;
    throw SegmentsError(QString("第 %1 行：未知的%2“%3”").arg(line).arg(what, cell).toStdString());
}

} // namespace

QList<SegmentRow> readSegmentsCsv(const QString &csv, const QString &voiceLabel,
                                  const QString &speedLabel, const QString &pitchLabel) {
    QList<SegmentRow> rows;
    const QList<QPair<int, QStringList>> all = records(csv);
    // A table without its header would silently lose its first segment.
    if (!all.isEmpty() && !isHeader(all.first().second))
        throw SegmentsError("第 1 行不是标题行：表格的第一行应为 text,voice,speed,pitch,pause");
    for (int r = 1; r < all.size(); ++r) {
        const int line = all[r].first;
        QStringList cells = all[r].second;
        if (cells.size() > 5)
            throw SegmentsError(
                QString("第 %1 行：多于 5 列（文字中的逗号请加双引号）").arg(line).toStdString());
        while (cells.size() < 5)
            cells << QString();
        // A line break would flow into the subtitles; a row is one segment.
        if (cells[0].contains('\n'))
            throw SegmentsError(
                QString("第 %1 行：文字中有换行（每段文字请写在一行里）").arg(line).toStdString());
        const QString pause = cells[4].trimmed().isEmpty() ? "0" : cells[4].trimmed();
        bool ok = false;
        const int seconds = pause.toInt(&ok);
        if (!ok || seconds < 0 || seconds > 3)
            throw SegmentsError(
                QString("第 %1 行：停顿“%2”不是 0 到 3 秒").arg(line).arg(cells[4]).toStdString());
        rows << SegmentRow{cells[0],
                           labelOrDefault(cells[1], tts::voiceLabels(), voiceLabel, "声音", line),
                           labelOrDefault(cells[2], tts::speedLabels(), speedLabel, "语速", line),
                           labelOrDefault(cells[3], tts::pitchLabels(), pitchLabel, "语调", line),
                           pauseLabelFor(seconds)};
    }
    if (rows.isEmpty())
        throw SegmentsError("分段表格中没有内容：标题行之后每行一段");
    return rows;
}

QString segmentsCsvText(const QList<SegmentRow> &rows) {
    // Quoted only where a spreadsheet would otherwise split or lose the field.
    const auto field = [](const QString &value) {
        if (!value.contains(QRegularExpression(QStringLiteral("[\",]|^\\s|\\s$"))))
            return value;
        return '"' + QString(value).replace('"', QStringLiteral("\"\"")) + '"';
    };
    QString csv = kEnglishHeader.join(',') + "\r\n";
    for (int i = 0; i < rows.size(); ++i) {
        const SegmentRow &row = rows[i];
        // The reader takes a row as one segment of one line.
        if (row.text.contains('\n') || row.text.contains('\r'))
            throw SegmentsError(
                QString("第 %1 段的文字中有换行：请改成一行后再导出").arg(i + 1).toStdString());
        csv += QStringList{field(row.text), row.voiceLabel, row.speedLabel, row.pitchLabel,
                           QString::number(pauseSeconds(row.pauseLabel))}
                   .join(',') +
               "\r\n";
    }
    return csv;
}

} // namespace talvorin::jobs
