#include "speechd/formbody.h"

namespace talvorin::speechd {

namespace {
QString decode(QByteArray part) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
}
} // namespace

QList<QPair<QString, QString>> parseForm(const QByteArray &body) {
    QList<QPair<QString, QString>> fields;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        fields.append(eq < 0 ? qMakePair(decode(pair), QString())
                             : qMakePair(decode(pair.left(eq)), decode(pair.mid(eq + 1))));
    }
    return fields;
}

QString formValue(const QList<QPair<QString, QString>> &fields, const QString &name) {
    for (const auto &f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QString();
}

bool hasField(const QList<QPair<QString, QString>> &fields, const QString &name) {
    for (const auto &f : fields) {
        if (f.first == name)
            return true;
    }
    return false;
}

} // namespace talvorin::speechd
