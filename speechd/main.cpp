// talvorin-speechd: a local HTTPS stand-in for the JD and Baidu speech
// services, speaking with espeak-ng. Listens on 127.0.0.1 only.
#include "speechd/localsetup.h"
#include "speechd/speaker.h"
#include "speechd/speechservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <csignal>
#include <cstring>
#include <iostream>

namespace talvorin::speechd {

// The service's program (or, with --speaker-parent, the parent that forks its
// speakers). main() stays outside the namespace and hands over to it.
int runService(int argc, char *argv[]) {
    // The service runs its own speakers: this program again, in that mode,
    // forks them.
    if (argc == 2 && std::strcmp(argv[1], "--speaker-parent") == 0)
        return runSpeakerParent();
    // A speaker that has ended must fail its request, not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-in for the JD and Baidu speech services.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0 picks a free one).", "port", "0");
    const QCommandLineOption cert("cert", "Server certificate chain (PEM).", "file");
    const QCommandLineOption key("key", "Server private key (PEM).", "file");
    const QCommandLineOption keys("keys",
                                  "INI file with jd_app_key, jd_secret_key, baidu_api_key and "
                                  "baidu_secret_key.",
                                  "file");
    const QCommandLineOption log("log", "Append every request as a JSON line to this file.",
                                 "file");
    const QCommandLineOption latency("latency-ms", "Delay before every synthesis answer.", "ms",
                                     "0");
    const QCommandLineOption fault("fault", "Fault for every synthesis request.", "kind");
    const QCommandLineOption sampleRate(
        "sample-rate",
        "Sample rate of every MP3 sent (default: 24000 for JD, 16000 for Baidu, as the services "
        "send). Tests ask for 8000: the same code paths with a third of the audio work.",
        "hz", "0");
    const QCommandLineOption keepAlive(
        "keep-alive-seconds", "How long an idle connection stays open (default 5).", "s", "5");
    const QCommandLineOption rateLimit(
        "rate-limit",
        "Answer at most N synthesis requests a second per service and refuse the rest as the "
        "real services do (JD: HTTP 429; Baidu: error_code 18). 0: no limit.",
        "n", "0");
    const QCommandLineOption speakers(
        "speakers",
        "Synthesis requests spoken at once, each by a process of its own (default 10, as many as "
        "the real services answer at once for one account).",
        "n", "10");
    const QCommandLineOption speakerTimeout(
        "speaker-timeout-ms",
        "How long a speaker may take to answer before it is taken for hung: it is killed and its "
        "request fails as a busy service's (default 30000).",
        "ms", "30000");
    const QCommandLineOption setup(
        "setup",
        "Make what a user needs to try the program with this service in DIR (a CA, the "
        "service's certificate and key, and talvorin.ini: the program's settings pointing here "
        "with keys of its own), then exit. --port picks the port (default: one free now).",
        "dir");
    const QCommandLineOption dir("dir",
                                 "Serve with the certificate, key and keys of DIR, on the port "
                                 "its settings name; made first as --setup makes them when "
                                 "missing.",
                                 "dir");
    parser.addOptions({port, cert, key, keys, log, latency, fault, sampleRate, keepAlive, rateLimit,
                       speakers, speakerTimeout, setup, dir});
    parser.process(app);
    const QString setupDir = parser.value(parser.isSet(setup) ? setup : dir);
    if (!setupDir.isEmpty()) {
        const bool made = isLocalServiceSetUp(setupDir);
        const QString problem = setUpLocalService(setupDir, parser.value(port).toInt());
        if (!problem.isEmpty()) {
            std::cerr << "talvorin-speechd: " << problem.toStdString() << std::endl;
            return 1;
        }
        if (parser.isSet(setup)) {
            std::cout << (made ? "Already set up in " : "Set up in ") << setupDir.toStdString()
                      << " (port " << portOfLocalService(setupDir) << ").\n"
                      << "Start the service:          talvorin-speechd --dir "
                      << setupDir.toStdString() << "\n"
                      << "Start the program with it:  TALVORIN_CONFIG=" << setupDir.toStdString()
                      << "/talvorin.ini talvorin" << std::endl;
            return 0;
        }
    }
    const auto given = [&](const QCommandLineOption &option, const QString &inDir) {
        return setupDir.isEmpty() ? parser.value(option) : setupDir + "/" + inDir;
    };
    if (setupDir.isEmpty() && (!parser.isSet(cert) || !parser.isSet(key) || !parser.isSet(keys))) {
        std::cerr << "talvorin-speechd: --dir, or --cert, --key and --keys, are required"
                  << std::endl;
        return 2;
    }

    QSettings keyFile(given(keys, "talvorin.ini"), QSettings::IniFormat);
    ServiceKeys serviceKeys{
        keyFile.value("jd_app_key").toString(), keyFile.value("jd_secret_key").toString(),
        keyFile.value("baidu_api_key").toString(), keyFile.value("baidu_secret_key").toString()};
    SpeechService service(serviceKeys, parser.value(log), parser.value(latency).toInt(),
                          parser.value(fault), parser.value(sampleRate).toInt(),
                          parser.value(rateLimit).toInt(), parser.value(speakers).toInt(),
                          parser.value(speakerTimeout).toInt());

    httplib::SSLServer server(given(cert, "server.pem").toLocal8Bit().constData(),
                              given(key, "server.key").toLocal8Bit().constData());
    if (!server.is_valid()) {
        std::cerr << "talvorin-speechd: cannot load the certificate or key" << std::endl;
        return 1;
    }
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Clients keep their connections for many requests, as on the cloud services.
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(parser.value(keepAlive).toInt());
    service.install(server);
    const int wanted =
        setupDir.isEmpty() ? parser.value(port).toInt() : portOfLocalService(setupDir);
    const int bound = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                                  : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (bound <= 0) {
        std::cerr << "talvorin-speechd: cannot listen on 127.0.0.1" << std::endl;
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << bound << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}

} // namespace talvorin::speechd

int main(int argc, char *argv[]) {
    return talvorin::speechd::runService(argc, argv);
}
