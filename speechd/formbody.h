#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace talvorin::speechd {

// Decodes an application/x-www-form-urlencoded body, keeping field order.
QList<QPair<QString, QString>> parseForm(const QByteArray &body);
QString formValue(const QList<QPair<QString, QString>> &fields, const QString &name);
bool hasField(const QList<QPair<QString, QString>> &fields, const QString &name);

} // namespace talvorin::speechd
