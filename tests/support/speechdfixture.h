#pragma once

#include "tts/servicesettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace talvorin::testsupport {

// A private instance of talvorin-speechd on a free port of 127.0.0.1, with
// the test program's CA and server key, logging every request, sending its speech at 8 kHz
// (less audio work for every join and mix). Stopped on destruction.
class SpeechdFixture {
public:
    // extraArgs go to the service (e.g. {"--fault", "error"}).
    explicit SpeechdFixture(const QStringList &extraArgs = {});
    ~SpeechdFixture();

    bool isRunning() const { return port_ > 0; }
    // Settings that point at this instance and trust its CA.
    tts::ServiceSettings settings() const { return settings_; }
    QString caFile() const { return dir_.filePath("pki/ca.pem"); }
    QString pkiDir() const { return dir_.filePath("pki"); }
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // The requests logged so far, oldest first.
    QList<QJsonObject> requests() const;
    // How long each answered request took the service, in milliseconds, by path.
    QList<QPair<QString, qint64>> servingTimes() const;
    // How long the speech of each synthesis reply plays, in serving order.
    QList<double> audioSeconds() const;
    // Each synthesis reply as the engine made it, in serving order: its
    // "text", "audioSeconds" and "words" ([code point position, seconds]).
    QList<QJsonObject> speeches() const;
    void clearLog() const;
    // The service's request log, as it wrote it.
    QString logFile() const { return dir_.filePath("requests.jsonl"); }

private:
    QList<QJsonObject> logLines() const;

    QTemporaryDir dir_;
    QProcess process_;
    tts::ServiceSettings settings_;
    int port_ = 0;
};

// Creates a CA and server certificate in dir with the project's own script.
bool makeCa(const QString &dir);

// The processes whose parent is `parent` and whose command line holds
// `argument` (any, when empty), as /proc lists them now.
QList<qint64> childProcesses(qint64 parent, const QByteArray &argument = {});
// The speakers a process's pool runs now (the service's, or a test's own
// pool): the children of its speakers' parent.
QList<qint64> speakersOf(qint64 process);

} // namespace talvorin::testsupport
