/*
 * Starts a local speech service for tests and reads back what it logged. The constructor prepares
 * certificates, random keys and a key file, launches the process and learns its port from its
 * standard output; the endpoints are set only once that port is known. The log queries reread the
 * file through logLines on each call and tell kinds of record apart by the keys they hold. The
 * /proc helpers at the end find child processes by parent and command line.
 */
#include "support/speechdfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

namespace talvorin::testsupport {

bool makeCa(const QString &dir) {
    return QProcess::execute(QStringLiteral(TALVORIN_SOURCE_DIR "/scripts/make-ca"), {dir}) == 0;
}

namespace {
QString randomHex(int bytes) {
    QString out;
    // Each UUID gives 32 hex digits, so 12 bytes take one UUID cut to 24 digits.
    while (out.size() < bytes * 2)
        out += QUuid::createUuid().toString(QUuid::Id128);
    return out.left(bytes * 2);
}

// Two RSA keys cost more than a whole save: the services one test program
// starts share one CA and server key, made at the first start; each service
// still gets its own copy of the files.
bool copySharedCa(const QString &dir) {
    static QTemporaryDir shared;
    // Initialised once per process, so a failure is remembered too and later fixtures fail without
    // running the script again.
    static const bool made = shared.isValid() && makeCa(shared.path());
    if (!made || !QDir().mkpath(dir))
        return false;
    for (const char *name : {"ca.pem", "server.pem", "server.key"}) {
        // QFile::copy does not overwrite: the target folder must not hold these files yet.
        if (!QFile::copy(shared.filePath(name), dir + '/' + name))
            return false;
    }
    return true;
}
} // namespace

// Any early return leaves port_ at 0, which is how isRunning reports a failed start.
SpeechdFixture::SpeechdFixture(const QStringList &extraArgs) {
    if (!copySharedCa(pkiDir()))
        return;
    settings_.jdAppKey = randomHex(16);
    settings_.jdSecretKey = randomHex(16);
    settings_.baiduApiKey = randomHex(12);
    settings_.baiduSecretKey = randomHex(16);
    settings_.caFile = caFile();
    const QString keyFile = dir_.filePath("keys.ini");
    {
        // The inner scope matters: QSettings writes its file at the latest on destruction, and the
        // service must find the keys there when it starts.
        QSettings keys(keyFile, QSettings::IniFormat);
        keys.setValue("jd_app_key", settings_.jdAppKey);
        keys.setValue("jd_secret_key", settings_.jdSecretKey);
        keys.setValue("baidu_api_key", settings_.baiduApiKey);
        keys.setValue("baidu_secret_key", settings_.baiduSecretKey);
    }
    // Only the error stream is passed through; standard output stays readable here, as the port is
    // announced on it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TALVORIN_SPEECHD),
                   QStringList{"--port", "0", "--cert", pkiDir() + "/server.pem", "--key",
                               pkiDir() + "/server.key", "--keys", keyFile, "--log",
                               dir_.filePath("requests.jsonl"), "--sample-rate", "8000"} +
                       extraArgs);
    if (!process_.waitForStarted(5000))
        return;
    QByteArray out;
    // The line may arrive in pieces, so reading goes on until a line break. The wait ends the loop
    // after 5 seconds without output or when the process exits.
    while (!out.contains('\n') && process_.waitForReadyRead(5000))
        out += process_.readAllStandardOutput();
    const auto match = QRegularExpression("127\\.0\\.0\\.1:(\\d+)").match(QString::fromLatin1(out));
    if (!match.hasMatch())
        return;
    port_ = match.captured(1).toInt();
    const QString base = "https://127.0.0.1:" + QString::number(port_);
    settings_.jdTtsEndpoint = base;
    settings_.baiduTokenEndpoint = base;
    settings_.baiduTtsEndpoint = base;
}

SpeechdFixture::~SpeechdFixture() {
    // The service is ended here, before the members are destroyed and dir_ deletes the files it
    // works with.
    process_.kill();
    process_.waitForFinished(5000);
}

QList<QJsonObject> SpeechdFixture::logLines() const {
    QList<QJsonObject> list;
    QFile file(dir_.filePath("requests.jsonl"));
    // No log file, as after clearLog, counts as an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    }
    return list;
}

QList<QJsonObject> SpeechdFixture::requests() const {
    QList<QJsonObject> list;
    for (const QJsonObject &line : logLines()) {
        if (line.contains("method"))
            list << line;
    }
    return list;
}

QList<QPair<QString, qint64>> SpeechdFixture::servingTimes() const {
    QList<QPair<QString, qint64>> list;
    for (const QJsonObject &line : logLines()) {
        if (line.contains("served"))
            list.append(
                {line.value("served").toString(), line.value("ms").toVariant().toLongLong()});
    }
    return list;
}

QList<double> SpeechdFixture::audioSeconds() const {
    QList<double> list;
    for (const QJsonObject &line : logLines()) {
        if (line.contains("audioSeconds"))
            list << line.value("audioSeconds").toDouble();
    }
    return list;
}

QList<QJsonObject> SpeechdFixture::speeches() const {
    QList<QJsonObject> list;
    for (const QJsonObject &line : logLines()) {
        if (line.contains("words"))
            list << line;
    }
    return list;
}

void SpeechdFixture::clearLog() const {
    QFile::remove(dir_.filePath("requests.jsonl"));
}

QList<qint64> childProcesses(qint64 parent, const QByteArray &argument) {
    QList<qint64> children;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        // A process can end between the listing and these opens, and some folders in /proc are no
        // processes; both are skipped.
        QFile stat("/proc/" + pid + "/stat"), cmdline("/proc/" + pid + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are split only after the last one. "42 (a b) S 7 ..." leaves "S", "7", ...: the
        // state, then the parent's id at index 1.
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.value(1).toLongLong() == parent && cmdline.readAll().contains(argument))
            children << pid.toLongLong();
    }
    return children;
}

QList<qint64> speakersOf(qint64 process) {
    QList<qint64> speakers;
    // Two levels down: the process's child started with --speaker-parent, then all children of
    // that one.
    for (const qint64 parent : childProcesses(process, "--speaker-parent"))
        speakers += childProcesses(parent);
    return speakers;
}

} // namespace talvorin::testsupport
