// How failures are told apart and put into words: the status-bar messages,
// and what the two services' replies say when they hold no audio.
#include "app/windowtext.h"
#include "cli/clitext.h"
#include "core/jobfailure.h"
#include "jobs/jobrunner.h"
#include "jobs/synthesis.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"
#include "tts/refusals.h"
#include "tts/servicepace.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::cli;

// The test tables hold both enums as column values, which QtTest stores by meta type. The macro
// has to stand at global scope, ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(talvorin::core::FailureKind)
Q_DECLARE_METATYPE(talvorin::jobs::JobOutcome::End)

class FailuresTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds these slots by name: one ending in _data fills a table, and the slot without
    // the suffix then runs once for each of its rows. The last three have no table and run once.
    void messages_data();
    void messages();
    void jdReplies_data();
    void jdReplies();
    void baiduReplies_data();
    void baiduReplies();
    void keysRefusedByStatus_data();
    void keysRefusedByStatus();
    void jobOutcomes_data();
    void jobOutcomes();
    void missingChunks_data();
    void missingChunks();
    void refusals_data();
    void refusals();
    void paceFollowsRefusals();
    void paceLearnsWhatTheServiceTook();
    void budgetCountsFromTheFirstSend();
};

// Each row gives what a JobFailure is built from (kind, service code, the service's own words) and
// the whole window text expected from it, so a change of wording has to be made here too.
void FailuresTest::messages_data() {
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("message");
    // Stands for a code or for service words that are absent; with both absent the expected text
    // has no bracketed part at all.
    const QString none;
    QTest::newRow("unreachable") << FailureKind::ServiceUnreachable << none << none
                                 << "语音服务无法连接：请检查设置中的服务地址和网络";
    QTest::newRow("time-out") << FailureKind::ServiceTimeout << none << none
                              << "语音服务响应超时：请检查网络后重试";
    // With both code and words, the brackets hold the two joined by a full-width colon; the next
    // row has a code alone and no colon.
    QTest::newRow("JD sign") << FailureKind::KeyRejected << "10047"
                             << "invalid sign"
                             << "密钥被拒绝（代码 10047：invalid sign）：请检查设置中的密钥";
    QTest::newRow("service code only") << FailureKind::ServiceError << "503" << none
                                       << "服务返回错误（代码 503）：请稍后重试或修改文本";
    // Long service words are cut so that they cannot fill the status bar: of 100 characters the
    // first 60 stay, followed by one ellipsis.
    QTest::newRow("long service message")
        << FailureKind::ServiceError << "30204" << QString(100, 'x')
        << "服务返回错误（代码 30204：" + QString(60, 'x') + "…）：请稍后重试或修改文本";
    QTest::newRow("no audio") << FailureKind::NoAudio << none << none
                              << "语音服务没有返回音频：请稍后重试";
    QTest::newRow("no ffmpeg") << FailureKind::FfmpegMissing << none << none
                               << "找不到 FFmpeg：请安装 FFmpeg 或把它放进程序目录";
    QTest::newRow("ffmpeg failed")
        << FailureKind::MediaFailed << none << none << "FFmpeg 处理失败：请检查磁盘空间后重试";
    QTest::newRow("music") << FailureKind::MusicUnreadable << none << none
                           << "背景音乐无法读取：语音已保存但没有配乐，请换一个音乐文件";
    QTest::newRow("nothing to say") << FailureKind::NothingToSay << none << none
                                    << "文本中没有可朗读的文字：请输入要朗读的内容";
    QTest::newRow("no segments") << FailureKind::NoSegments << none << none
                                 << "分段表格中没有内容：请先点击“增加一行”";
    QTest::newRow("files") << FailureKind::FileError << none << none
                           << "无法写入工作目录中的文件：请检查权限和磁盘空间";
    QTest::newRow("video") << FailureKind::VideoUnreadable << none << none
                           << "视频无法读取：请点击“添加视频”选择一个 MP4 文件";
    QTest::newRow("no speech") << FailureKind::NoSpeechToMerge << none << none
                               << "语音目录中没有语音：请先保存语音";
    QTest::newRow("no subtitles") << FailureKind::NoSubtitlesForSpeech << none << none
                                  << "最新的语音没有同名字幕：请重新保存语音";
    // A stop is not an error to be mended, so this text has no advice after it, unlike the other
    // rows.
    QTest::newRow("stopped") << FailureKind::Cancelled << none << none << "任务已停止";
    QTest::newRow("certificate") << FailureKind::CertificateUntrusted << none << none
                                 << "证书无法验证：请检查设置中的 ca_file 和服务地址";
}

void FailuresTest::messages() {
    QFETCH(FailureKind, kind);
    QFETCH(QString, code);
    QFETCH(QString, said);
    QFETCH(QString, message);
    // "detail" is the failure's internal text. As the whole string is compared, a row fails if
    // that text leaks into what the user reads.
    QCOMPARE(windowText(JobFailure(kind, "detail", code, said)), message);
}

// Rows pair an HTTP status and a body with the kind and code that must come out. Together they fix
// which source of a code wins: the service's own code first, then "HTTP n" for an error status,
// else an empty code.
void FailuresTest::jdReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("code");
    QTest::newRow("sign refused") << 200 << QByteArray(R"({"code":"10047","msg":"invalid sign"})")
                                  << FailureKind::KeyRejected << "10047";
    // The code is a JSON number here and a string in the row above; both forms must be read, this
    // one as the text "10011".
    QTest::newRow("gateway error") << 200 << QByteArray(R"({"code":10011,"msg":"busy"})")
                                   << FailureKind::ServiceError << "10011";
    // The outer code 10000 reports no refusal, so the reason is taken from the status inside
    // result: 30204, not 10000.
    QTest::newRow("text too long")
        << 200 << QByteArray(R"({"code":"10000","result":{"status":30204,"message":"too long"}})")
        << FailureKind::ServiceError << "30204";
    // An accepted request with an empty audio field is a kind of its own, NoAudio, and has no code
    // to show.
    QTest::newRow("empty audio") << 200 << QByteArray(R"({"code":"10000","result":{"audio":""}})")
                                 << FailureKind::NoAudio << "";
    QTest::newRow("HTML page") << 200 << QByteArray("<html>502</html>") << FailureKind::ServiceError
                               << "";
    QTest::newRow("HTTP 500 without audio")
        << 500 << QByteArray("<html>500</html>") << FailureKind::ServiceError << "HTTP 500";
    // The body alone would pass as a good reply, but an HTTP error status outweighs it: the audio
    // is not used.
    QTest::newRow("HTTP 500 with audio")
        << 500 << QByteArray(R"({"code":"10000","result":{"status":0,"audio":"SUQzBAA="}})")
        << FailureKind::ServiceError << "HTTP 500";
    // The service's own code is more telling than the HTTP status, so 10047 is reported and not
    // "HTTP 403".
    QTest::newRow("HTTP 403 with a refused key")
        << 403 << QByteArray(R"({"code":"10047","msg":"invalid sign"})") << FailureKind::KeyRejected
        << "10047";
}

void FailuresTest::jdReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(FailureKind, kind);
    QFETCH(QString, code);
    try {
        (void)jdAudioFromReply(status, body);
        // Reached only when the call returns instead of throwing. QFAIL records the failure and
        // leaves the function, so the handler below cannot mistake it for the expected JobFailure.
        QFAIL("a reply without audio was taken");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.serviceCode(), code);
    }
}

void FailuresTest::baiduReplies_data() {
    // A value streamed into a row must have exactly the column's type, hence the L on the status
    // literals; a plain 200 would be an int and stop the test.
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("code");
    QTest::newRow("speech") << 200L << QByteArray("audio/mp3") << QByteArray("ID3...") << true
                            << "";
    // The value of err_no becomes the service code, as text and without a prefix.
    QTest::newRow("error JSON") << 200L << QByteArray("application/json")
                                << QByteArray(R"({"err_no":503,"err_msg":"x"})") << false << "503";
    // Here 502 is the service's own err_no and means refused keys. The last row has 502 as HTTP
    // status, which gives the code "HTTP 502" and must not be taken for the same thing.
    QTest::newRow("token refused")
        << 200L << QByteArray("application/json") << QByteArray(R"({"err_no":502,"err_msg":"x"})")
        << false << "502";
    // The audio type is not enough: a body without bytes is still a failure.
    QTest::newRow("empty 200") << 200L << QByteArray("audio/mp3") << QByteArray() << false << "";
    // A status that says all went well says nothing of why there is no audio.
    QTest::newRow("HTML 200") << 200L << QByteArray("text/html") << QByteArray("<html/>") << false
                              << "";
    QTest::newRow("audio with 502")
        << 502L << QByteArray("audio/mp3") << QByteArray("ID3...") << false << "HTTP 502";
}

// Unlike the JD function, which throws, this one returns the failure; an empty optional means that
// the reply holds audio.
void FailuresTest::baiduReplies() {
    QFETCH(long, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, audio);
    QFETCH(QString, code);
    const std::optional<JobFailure> failure = baiduReplyFailure(HttpReply{status, type, body});
    QCOMPARE(!failure, audio);
    if (failure) {
        QCOMPARE(failure->serviceCode(), code);
        // Checked both ways: err_no 502 must give KeyRejected, and a row with another code, "HTTP
        // 502" among them, must not.
        QCOMPARE(failure->kind() == FailureKind::KeyRejected, code == "502");
    }
}

// Builds nine rows, three statuses for each of three kinds of reply, named like "JD 401". All
// three must end in the same words, since the user's remedy is the same.
void FailuresTest::keysRefusedByStatus_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<long>("status");
    QTest::addColumn<QString>("message");
    const QString keys = QStringLiteral("：请检查设置中的密钥");
    for (const QString reply : {"JD", "Baidu", "Baidu token"}) {
        for (const long status : {401L, 403L})
            QTest::newRow(qPrintable(reply + " " + QString::number(status)))
                << reply << status << QString("密钥被拒绝（代码 HTTP %1）").arg(status) + keys;
        // The contrast to 401 and 403: another client error says nothing about the keys, so the
        // text must not send the user to them.
        QTest::newRow(qPrintable(reply + " 404"))
            << reply << 404L << "服务返回错误（代码 HTTP 404）：请稍后重试或修改文本";
    }
}

// A gateway's 401 or 403 (a page, no code of the service's own) refuses the
// keys: the user is sent to them, not told to try again.
void FailuresTest::keysRefusedByStatus() {
    QFETCH(QString, reply);
    QFETCH(long, status);
    QFETCH(QString, message);
    // An HTML page has no service code to find, so the HTTP status is all that the failure can be
    // judged by.
    const HttpReply page{status, "text/html", "<html>refused</html>", 0};
    std::optional<JobFailure> failure;
    // The three reply readers report differently, one by throwing and two by returning, so their
    // results are gathered in one optional and checked once below.
    if (reply == "JD") {
        try {
            (void)jdAudioFromReply(status, page.body);
        } catch (const JobFailure &e) {
            failure = e;
        }
    } else if (reply == "Baidu") {
        failure = baiduReplyFailure(page);
    } else {
        failure = baiduTokenRefusal(page);
    }
    // Has to come before the dereferences below: it ends the test when a reader found no failure,
    // and reading an empty optional is undefined.
    QVERIFY(failure);
    QCOMPARE(windowText(*failure), message);
    // Holds for the 404 rows as well: sending the same request again would meet the same refusal.
    QVERIFY(!classify(*failure).transient);
}

// The body column is a word that picks what the job in jobOutcomes() does: throw one of several
// failures, return a warning, or succeed.
void FailuresTest::jobOutcomes_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<JobOutcome::End>("end");
    QTest::addColumn<QString>("message");
    // Gives the false of the commandLine column a readable name in the rows.
    const bool window = false;
    QTest::newRow("done") << "done" << false << window << JobOutcome::End::Done << "";
    // An ffmpeg run ended by the stop looks like an ffmpeg failure: still a stop.
    QTest::newRow("ffmpeg killed by a stop")
        << "ffmpeg" << true << window << JobOutcome::End::Stopped << "";
    // The same throw as in the row above but without a stop, so here it counts as a failure and is
    // told.
    QTest::newRow("ffmpeg failed") << "ffmpeg" << false << window << JobOutcome::End::Failed
                                   << "FFmpeg 处理失败：请检查磁盘空间后重试";
    // The service echoed the key in its message; the key must be masked as *** while the words
    // around it stay.
    QTest::newRow("a key in the service's words")
        << "key" << false << window << JobOutcome::End::Failed
        << "密钥被拒绝（代码 10047：bad key ***）：请检查设置中的密钥";
    // The same failure is worded for each front end: the command line names its option, where the
    // window names a button.
    QTest::newRow("the command line's words") << "video" << false << true << JobOutcome::End::Failed
                                              << "视频无法读取：请用 --video 指定一个 MP4 文件";
    QTest::newRow("unforeseen") << "other" << false << window << JobOutcome::End::Failed
                                << "任务失败：请重试，详情见程序输出";
    // A warning does not undo the save: the outcome is Done, yet there is a message to show.
    QTest::newRow("saved without music")
        << "warning" << false << window << JobOutcome::End::Done
        << "背景音乐无法读取：语音已保存但没有配乐，请换一个音乐文件";
}

// Both front ends end their jobs through runJob: a stop is a stop, whatever
// the job threw on its way out; a failure is told in the front end's words,
// never with a key.
void FailuresTest::jobOutcomes() {
    QFETCH(QString, body);
    QFETCH(bool, stopped);
    QFETCH(bool, commandLine);
    QFETCH(JobOutcome::End, end);
    QFETCH(QString, message);
    ServiceSettings keys;
    // runJob gets these settings so that it knows which text to mask; the "key" body below throws
    // a message containing this very value.
    keys.jdAppKey = "0123456789abcdef";
    // The stop is set before runJob is called, so in the stopped row the flag already stands when
    // the job's ffmpeg failure arrives and decides the outcome.
    CancelFlag cancel;
    if (stopped)
        cancel.cancel();
    QStringList logged;
    SaveResult made;
    const JobOutcome outcome = runJob(
        [&]() -> JobWarning {
            if (body == "ffmpeg")
                throw JobFailure(FailureKind::MediaFailed, "ffmpeg failed writing x");
            if (body == "key")
                throw JobFailure(FailureKind::KeyRejected, "refused", "10047",
                                 "bad key 0123456789abcdef");
            if (body == "video")
                throw JobFailure(FailureKind::VideoUnreadable, "no video");
            // Not a JobFailure, so there is no kind to find words for; the user gets the general
            // text and the details belong in the log.
            if (body == "other")
                throw std::runtime_error("out of memory");
            made.speech = "语音/1.mp3";
            if (body == "warning")
                made.warning = JobFailure(FailureKind::MusicUnreadable, "bad music");
            // The warning is returned, not thrown, which is what keeps the outcome at Done.
            return made.warning;
        },
        cancel, keys, [&](const std::string &line) { logged << QString::fromStdString(line); });
    QCOMPARE(outcome.end, end);
    QCOMPARE(commandLine ? cliText(outcome) : windowText(outcome), message);
    // The job writes its result through a captured reference, and the throws come before the
    // speech is set, so a path is left only after "done" and "warning".
    QCOMPARE(made.speech.isEmpty(), body != "done" && body != "warning");
    // Only plain success is silent; a stop, a failure and a warning each leave at least one line
    // in the log.
    QCOMPARE(logged.isEmpty(), body == "done");
    // Masking the message is not enough, the log must not show the key either. The second half
    // limits the check to the row whose failure contains the key.
    QVERIFY(!logged.join('\n').contains("0123456789abcdef") || body != "key");
}

// Rows describe the records after a synthesis: which chunks have a file, whether a failure was
// noted, and whether the user stopped. The last column names the failure that must be thrown,
// empty for none.
void FailuresTest::missingChunks_data() {
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QList<int>>("files"); // chunk indexes that have a file
    QTest::addColumn<int>("noted");        // chunk with a noted failure, -1 for none
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("thrown"); // "" for none
    const QStringList two{"第一段。", "第二段。"};
    QTest::newRow("all there") << two << QList<int>{0, 1} << -1 << false << "";
    // A failure noted for a chunk wins over what came in.
    QTest::newRow("noted failure beside its audio")
        << two << QList<int>{0, 1} << 1 << false << "ServiceError";
    // Chunk 1 has neither a file nor a noted failure, and there was no stop; the gap must still be
    // told, as NoAudio. The last row has the same gap after a stop and expects Cancelled.
    QTest::newRow("a chunk missing") << two << QList<int>{0} << -1 << false << "NoAudio";
    // Nothing to speak is never sent, so it has no file.
    QTest::newRow("nothing to speak")
        << QStringList{"第一段。\n", "\n"} << QList<int>{0} << -1 << false << "";
    // The chunks a stop left out are no failure.
    QTest::newRow("stopped") << two << QList<int>{0} << -1 << true << "Cancelled";
}

void FailuresTest::missingChunks() {
    QFETCH(QStringList, chunks);
    QFETCH(QList<int>, files);
    QFETCH(int, noted);
    QFETCH(bool, stopped);
    QFETCH(QString, thrown);
    SynthRecords records(chunks, 8);
    for (int i : files)
        records.spoken.record(i, true);
    if (noted >= 0)
        records.failures.record(noted, JobFailure(FailureKind::ServiceError, "request failed"));
    CancelFlag cancel;
    if (stopped)
        cancel.cancel();
    QString caught;
    try {
        // Throws when the chunks are not complete and otherwise just returns, which leaves caught
        // empty, the value expected for "no failure".
        requireSpokenChunks(chunks, records, &cancel);
    } catch (const JobFailure &e) {
        // Kinds are turned into words so that a mismatch prints readably; a kind outside this map
        // becomes "other", which no row expects, and so fails.
        const QMap<FailureKind, QString> names{{FailureKind::ServiceError, "ServiceError"},
                                               {FailureKind::NoAudio, "NoAudio"},
                                               {FailureKind::Cancelled, "Cancelled"}};
        caught = names.value(e.kind(), "other");
    }
    QCOMPARE(caught, thrown);
}

// Two separate judgements for each refusal: transient, whether it is worth sending again, and
// overRate, whether the pace must drop. A refusal can be the first without the second, as a 502
// page is.
void FailuresTest::refusals_data() {
    QTest::addColumn<QString>("service"); // "jd", "bd" or "net" (a transport failure)
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<bool>("overRate");
    const QByteArray none;
    // No reply exists for a transport failure, so the status and body here are placeholders that
    // the test does not read.
    QTest::newRow("connection refused or reset") << "net" << 0L << none << true << false;
    QTest::newRow("JD over the rate")
        << "jd" << 429L << QByteArray(R"({"code":"10429","msg":"qps limit reached"})") << true
        << true;
    // The HTTP status alone must be enough to slow down, since a gateway may send no code.
    QTest::newRow("JD gateway 429 without a body") << "jd" << 429L << none << true << true;
    QTest::newRow("JD busy") << "jd" << 503L
                             << QByteArray(R"({"code":"10503","msg":"service busy"})") << true
                             << true;
    QTest::newRow("JD 502 page") << "jd" << 502L << QByteArray("<html/>") << true << false;
    QTest::newRow("JD 504") << "jd" << 504L << none << true << false;
    QTest::newRow("JD bad signature")
        << "jd" << 200L << QByteArray(R"({"code":"10047","msg":"invalid sign"})") << false << false;
    QTest::newRow("JD text too long")
        << "jd" << 200L
        << QByteArray(R"({"code":"10000","result":{"status":30204,"message":"too long"}})") << false
        << false;
    QTest::newRow("JD 404") << "jd" << 404L << none << false << false;
    // These limits arrive with HTTP status 200 and under the name error_code, while other rows
    // have err_no; both names have to be read.
    QTest::newRow("Baidu QPS limit")
        << "bd" << 200L
        << QByteArray(R"({"error_code":18,"error_msg":"Open api qps request limit reached"})")
        << true << true;
    QTest::newRow("Baidu request limit")
        << "bd" << 200L << QByteArray(R"({"error_code":4,"error_msg":"limit"})") << true << true;
    QTest::newRow("Baidu backend busy")
        << "bd" << 200L << QByteArray(R"({"err_no":503,"err_msg":"x"})") << true << false;
    // Also a limit, but a used-up quota does not come back within a few retries, so it is neither
    // sent again nor allowed to slow the pace.
    QTest::newRow("Baidu daily quota")
        << "bd" << 200L << QByteArray(R"({"error_code":17,"error_msg":"daily limit"})") << false
        << false;
    QTest::newRow("Baidu total quota")
        << "bd" << 200L << QByteArray(R"({"error_code":19,"error_msg":"total limit"})") << false
        << false;
    QTest::newRow("Baidu bad token")
        << "bd" << 200L << QByteArray(R"({"err_no":502,"err_msg":"x"})") << false << false;
    QTest::newRow("Baidu text too long")
        << "bd" << 200L << QByteArray(R"({"err_no":513,"err_msg":"x"})") << false << false;
    QTest::newRow("Baidu 200 that is no audio")
        << "bd" << 200L << QByteArray("<html/>") << false << false;
    // Worth another try, but no sign of too high a rate, unlike JD's 503 above, which carries a
    // busy code of the service.
    QTest::newRow("Baidu gateway 503") << "bd" << 503L << QByteArray("<html/>") << true << false;
}

// Which refusals are worth sending again, and which slow the pace.
void FailuresTest::refusals() {
    QFETCH(QString, service);
    QFETCH(long, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, transient);
    QFETCH(bool, overRate);
    std::optional<JobFailure> failure;
    if (service == "net") {
        failure = JobFailure(FailureKind::ServiceUnreachable, "connection reset");
    } else if (service == "bd") {
        // The content type is JSON for all of these rows, even those with an HTML body, so the
        // verdict has to come from the status and the body.
        failure = baiduReplyFailure(HttpReply{status, "application/json", body, 0});
    } else {
        try {
            (void)jdAudioFromReply(status, body);
        } catch (const JobFailure &e) {
            failure = e;
        }
    }
    QVERIFY(failure);
    QCOMPARE(classify(*failure).transient, transient);
    QCOMPARE(classify(*failure).overRate, overRate);
}

// A burst refused as over the rate halves the requests in flight once; the
// pace grows back by one after 20 answers in a row, never past the cap nor
// below one.
void FailuresTest::paceFollowsRefusals() {
    ServicePace pace;
    // The argument is the time at which the refused request was started. Reusing one value makes
    // the second refusal part of the same burst, so the pace stays at 5 and is not halved again.
    const auto burst = ServicePace::Clock::now();
    pace.refusedOverRate(burst);
    QCOMPARE(pace.allowed(), 5);
    pace.refusedOverRate(burst); // the same burst
    QCOMPARE(pace.allowed(), 5);
    // Each of these starts after the previous cut, so each counts anew. Halving 5 three times
    // would give less than one, so the expected 1 shows the lower bound.
    for (int i = 0; i < 3; ++i)
        pace.refusedOverRate(ServicePace::Clock::now());
    QCOMPARE(pace.allowed(), 1);
    // The first 20 answers raise the pace from 1 to 2; the other 19 are one short of the next
    // step.
    for (int i = 0; i < 39; ++i)
        pace.answered(ServicePace::Clock::now());
    QCOMPARE(pace.allowed(), 2);
    // With the 39 before, these make 239 answers, eleven full rows of 20. Without the cap the pace
    // would have grown from 1 to 12.
    for (int i = 0; i < 20 * ServicePace::kMostInFlight; ++i)
        pace.answered(ServicePace::Clock::now());
    QCOMPARE(pace.allowed(), ServicePace::kMostInFlight);
}

// A request that waits for its place longer than its whole budget has used
// none of it: a busy refusal of its first send is sent again, and each send
// is bounded by what is left from the first.
void FailuresTest::budgetCountsFromTheFirstSend() {
    ServicePace pace;
    std::vector<std::unique_ptr<ServicePace::Place>> taken;
    // Takes all the places, so that the request below has to wait for one before its first send.
    for (int i = 0; i < pace.allowed(); ++i)
        taken.push_back(std::make_unique<ServicePace::Place>(pace, nullptr));
    RequestHooks hooks;
    hooks.pace = &pace;
    hooks.policy.budgetSeconds = 1.5;
    hooks.policy.firstWait = 0.01;
    // bounds, clock and failed are written by the request thread and read here only after join(),
    // so they need no lock.
    QList<double> bounds;
    QElapsedTimer clock;
    std::optional<JobFailure> failed;
    std::thread request([&] {
        // The failure has to be caught inside the thread, as an exception that leaves a
        // std::thread's function ends the whole program.
        try {
            sendToService(hooks, "JD synthesis", [&](double secondsLeft) {
                bounds << secondsLeft;
                // The first send is refused as busy and starts the clock; the second returns
                // normally, which counts as success.
                if (bounds.size() == 1) {
                    clock.start();
                    throw JobFailure(FailureKind::ServiceError, "busy", "HTTP 503");
                }
            });
        } catch (const JobFailure &e) {
            failed = e;
        }
    });
    // Longer than the budget of 1.5 seconds: if waiting for a place were counted, nothing would be
    // left for the first send.
    QThread::msleep(2000);
    taken.clear();
    // Must come before the checks: a failing one returns from the function, and destroying a
    // thread not yet joined ends the program.
    request.join();
    QVERIFY2(!failed, failed ? failed->what() : "");
    QCOMPARE(bounds.size(), 2);
    QVERIFY2(bounds[0] > 1.45, qPrintable(QString::number(bounds[0])));
    // The clock is read after the second send, so it shows slightly more time than had passed
    // then; 0.05 allows for that. The lower bound of 1 shows that the wait for a place was not
    // charged here either.
    QVERIFY2(bounds[1] <= 1.5 - clock.elapsed() / 1000.0 + 0.05 && bounds[1] > 1,
             qPrintable(QString::number(bounds[1])));
}

// Ten requests let go at once, five of them refused: the service took five
// that second, and later starts are spaced to a little under that, a tenth
// faster after 20 answers in a row. The requests in flight are halved, but
// never under what that pace needs. A known account limit wins.
void FailuresTest::paceLearnsWhatTheServiceTook() {
    ServicePace pace;
    // Zero stands for no rate known yet.
    QCOMPARE(pace.requestsPerSecond(), 0.0);
    std::vector<std::unique_ptr<ServicePace::Place>> burst;
    for (int i = 0; i < ServicePace::kMostInFlight; ++i)
        burst.push_back(std::make_unique<ServicePace::Place>(pace, nullptr));
    // Refuses places 0, 2, 4, 6 and 8 by their own start times, which must be read before burst is
    // cleared.
    for (int i = 0; i < 5; ++i)
        pace.refusedOverRate(burst[size_t(2 * i)]->started());
    burst.clear();
    // Ten sent less five refused leaves five taken, and nine tenths of that is 4.5 a second.
    QVERIFY2(qAbs(pace.requestsPerSecond() - 4.5) < 1e-9,
             qPrintable(QString::number(pace.requestsPerSecond())));
    QCOMPARE(pace.allowed(), ServicePace::kMostInFlight / 2);
    // Answered a second after they went: at 4.5 a second, five in flight.
    for (int i = 0; i < ServicePace::kAnsweredToGrow; ++i)
        pace.answered(ServicePace::Clock::now() - std::chrono::seconds(1));
    // One step of growth is a tenth: 4.5 times 1.1 is 4.95. The same answers also raise the
    // requests in flight from 5 to 6.
    QVERIFY(qAbs(pace.requestsPerSecond() - 4.95) < 1e-9);
    QCOMPARE(pace.allowed(), ServicePace::kMostInFlight / 2 + 1);
    {
        // Started after the earlier cut, so its refusal is a new one and not part of the first
        // burst.
        const ServicePace::Place late(pace, nullptr);
        pace.refusedOverRate(late.started());
    }
    // Half of 6 would be 3, but answers that take a second need about five requests in flight to
    // keep up the learned rate, so the cut stops at 5.
    QCOMPARE(pace.allowed(), 5);
    pace.setRequestsPerSecond(2);
    QCOMPARE(pace.requestsPerSecond(), 2.0);
}

// The tests need no window, so this runs them with a core application and without a display. The
// moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(FailuresTest)
#include "tst_failures.moc"
