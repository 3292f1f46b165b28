#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::testsupport {

// Reading the local speech service's request log.
QList<QJsonObject> onPath(const QList<QJsonObject> &requests, const QString &path);
// A field of a logged form body, decoded.
QString formField(const QJsonObject &request, const QString &name);
bool hasHeader(const QJsonObject &request, const QString &name);
// The texts the synthesis requests asked to be spoken, in the log's order:
// JD's bodies and Baidu's tex fields.
QStringList synthesisTexts(const QList<QJsonObject> &requests);

} // namespace talvorin::testsupport
