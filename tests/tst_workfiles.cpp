// The files the user's work is kept in: projects and drafts (.talvorin), the
// segments CSV shared by the window and the command line, and the settings a
// service's requests need before any is sent.
#include "app/windowtext.h"
#include "cli/clitext.h"
#include "jobs/draftfile.h"
#include "jobs/projectfile.h"
#include "jobs/segmentscsv.h"
#include "jobs/settingscheck.h"
#include "support/jobharness.h"

#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::cli;
using namespace talvorin::testsupport;

// QVariant can only carry these types once they are declared as metatypes, and addColumn and
// QFETCH need that. The declarations must stand at global scope and before the first use.
Q_DECLARE_METATYPE(talvorin::jobs::Project)
Q_DECLARE_METATYPE(talvorin::tts::ServiceSettings)
Q_DECLARE_METATYPE(talvorin::tts::Provider)

namespace {

SegmentRow row(const QString &text, const QString &voice, const QString &speed,
               const QString &pitch, const QString &pause) {
    return SegmentRow{text, voice, speed, pitch, pause};
}

// Order counts: two lists are the same only when each position holds the same five strings.
bool sameRows(const QList<SegmentRow> &a, const QList<SegmentRow> &b) {
    // The sizes must match before the loop, which uses one index for both lists.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].voiceLabel != b[i].voiceLabel ||
            a[i].speedLabel != b[i].speedLabel || a[i].pitchLabel != b[i].pitchLabel ||
            a[i].pauseLabel != b[i].pauseLabel)
            return false;
    }
    return true;
}

// The starting point for the unusableSettings rows, with both services' keys and addresses filled
// in, so that a row spoils only what it is about. The keys are long runs of one letter, which no
// message would contain by chance; that makes the search for a leaked secret meaningful.
ServiceSettings usableSettings() {
    ServiceSettings s;
    s.jdAppKey = QString(32, 'a');
    s.jdSecretKey = QString(32, 'b');
    s.jdTtsEndpoint = "https://aiapi.jd.com";
    s.baiduApiKey = QString(24, 'C');
    s.baiduSecretKey = QString(32, 'D');
    s.baiduTokenEndpoint = "https://aip.baidubce.com";
    s.baiduTtsEndpoint = "https://127.0.0.1:8443/speech";
    return s;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. The two
// names must stay in step, or the test loses its rows.
class WorkFilesTest : public QObject {
    Q_OBJECT
private slots:
    void projectReadsBackAsWritten_data();
    void projectReadsBackAsWritten();
    void projectPathsFromItsFolder();
    void unreadableProjects_data();
    void unreadableProjects();
    void controlRowRules_data();
    void controlRowRules();
    void segmentsCsvReadsBackAsWritten();
    void segmentsCsvRefusesALineBreak();
    void unusableSettings_data();
    void unusableSettings();
    void draftThatCannotBeReadIsSetAside_data();
    void draftThatCannotBeReadIsSetAside();
};

// Between them the rows cover both input modes, music and video, a picture and a colour, and a
// project left at its defaults.
void WorkFilesTest::projectReadsBackAsWritten_data() {
    QTest::addColumn<Project>("project");
    Project text;
    // Quotes, a backslash and line breaks have to be escaped in JSON and come back unescaped. The
    // tag must survive as plain characters, and the empty line must not be dropped.
    text.text = "第一行，有“引号”和 \\ 反斜杠。\n<b>不是网页</b>\n\n最后一行";
    text.voiceLabel = "磊磊-男声";
    text.speedLabel = "快速-3级";
    text.pitchLabel = "高";
    text.musicPath = "/音乐/歌 1.mp3";
    text.background.colour = "#1E3A5F";
    text.background.size = QSize(1920, 1080);
    QTest::newRow("text, music and a colour") << text;

    Project segments;
    segments.mode = InputMode::Segments;
    segments.text = "表格模式下编辑器的文字也留着";
    segments.table.controlRow = true;
    // The alternating values would show columns stored in reverse: {true, false, true, false}
    // would come back as {false, true, false, true}.
    segments.table.follow = {true, false, true, false};
    // The middle row has no text on purpose. If writing or reading dropped empty rows, sameRows
    // would see two rows against three.
    segments.table.rows = {row("第一段", "萌萌-女童", "慢速-1级", "低", "后接停顿2秒"),
                           row("", "冬冬-男声", "正常-2级", "正常", "后不停顿"),
                           row("第三段, 有逗号", "萱萱-女声", "快速-3级", "高", "后接停顿3秒")};
    segments.videoPath = "/视频/家.mp4";
    QTest::newRow("segments and a video") << segments;

    Project controlOnly;
    // No segment rows here, so this shows that the control row is kept even when the table is
    // otherwise empty.
    controlOnly.table.controlRow = true;
    controlOnly.background.picture = "/图片/封面.png";
    QTest::newRow("the control row alone and a picture") << controlOnly;
    QTest::newRow("nothing chosen") << Project();
}

// Whatever the window holds comes back from its file as it was.
void WorkFilesTest::projectReadsBackAsWritten() {
    QFETCH(Project, project);
    // The folder given to the reader differs from every path in the data. Those paths are
    // absolute, so none of them may pick up /elsewhere.
    const Project read = readProject(projectJson(project), "/elsewhere");
    QCOMPARE(read.mode, project.mode);
    QCOMPARE(read.text, project.text);
    QCOMPARE(read.voiceLabel, project.voiceLabel);
    QCOMPARE(read.speedLabel, project.speedLabel);
    QCOMPARE(read.pitchLabel, project.pitchLabel);
    QCOMPARE(read.table.controlRow, project.table.controlRow);
    // The control row's choices are only there with the control row.
    QVERIFY(!project.table.controlRow || read.table.follow == project.table.follow);
    QVERIFY(sameRows(read.table.rows, project.table.rows));
    QCOMPARE(read.musicPath, project.musicPath);
    QCOMPARE(read.videoPath, project.videoPath);
    QCOMPARE(read.background.picture, project.background.picture);
    QCOMPARE(read.background.colour, project.background.colour);
    QCOMPARE(read.background.size, project.background.size);
    // Writing the project that was read must give the same bytes. This also catches a difference
    // in anything that is written but not compared above.
    QCOMPARE(projectJson(read), projectJson(project));
    const QJsonObject json = QJsonDocument::fromJson(projectJson(project)).object();
    QCOMPARE(json.value("version").toInt(), kProjectVersion);
}

// A project written by hand may name its files from its own folder.
void WorkFilesTest::projectPathsFromItsFolder() {
    // The first path is joined to the folder, the second climbs out of it with its .. resolved,
    // and the absolute third stays untouched. The JSON also leaves out mode, text and segments, so
    // a project may omit them.
    const Project read = readProject(
        R"({"version":1,"music":"音乐/歌.mp3","video":"../家.mp4","background":{"picture":"/绝对/图.png"}})",
        "/工程/第一集");
    QCOMPARE(read.musicPath, QString("/工程/第一集/音乐/歌.mp3"));
    QCOMPARE(read.videoPath, QString("/工程/家.mp4"));
    QCOMPARE(read.background.picture, QString("/绝对/图.png"));
}

// The said column holds only a fragment of the message. Apart from the rows about broken JSON or
// the version, each project has version 1 and one bad value, so the failure can only come from
// that value.
void WorkFilesTest::unreadableProjects_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("said");
    QTest::newRow("not JSON") << QByteArray("text,voice\n") << "内容不是完整的 JSON";
    QTest::newRow("cut short") << QByteArray(R"({"version":1,"text":"写到一半)")
                               << "内容不是完整的 JSON";
    QTest::newRow("no version") << QByteArray(R"({"text":"x"})") << "没有版本号";
    QTest::newRow("a later version") << QByteArray(R"({"version":2})") << "更新的程序（版本 2）";
    QTest::newRow("unknown voice")
        << QByteArray(R"({"version":1,"voice":"小明"})") << "未知的声音“小明”";
    QTest::newRow("unknown mode") << QByteArray(R"({"version":1,"mode":"video"})")
                                  << "未知的模式“video”";
    QTest::newRow("pause of 5 s")
        << QByteArray(R"({"version":1,"segments":{"rows":[{"text":"a","pause":5}]}})")
        << "停顿应为 0 到 3 秒";
    // 1.5 lies between 0 and 3 but is not a whole number, so it gets the same refusal as 5. It
    // must not be rounded to a pause that exists.
    QTest::newRow("pause of 1.5 s")
        << QByteArray(R"({"version":1,"segments":{"rows":[{"text":"a","pause":1.5}]}})")
        << "停顿应为 0 到 3 秒";
    QTest::newRow("a row's unknown speed")
        << QByteArray(R"({"version":1,"segments":{"rows":[{"text":"a","speed":"飞快"}]}})")
        << "未知的语速“飞快”";
    QTest::newRow("a colour that is none")
        << QByteArray(R"({"version":1,"background":{"colour":"blue"}})") << "应为 #RRGGBB";
    // The form is right here, but the width 1081 is odd, and that alone makes the size
    // unacceptable.
    QTest::newRow("an odd size") << QByteArray(R"({"version":1,"background":{"size":"1081x1920"}})")
                                 << "应为 宽x高";
    // The number 5 must be refused, not turned into the text "5".
    QTest::newRow("a text that is a number")
        << QByteArray(R"({"version":1,"text":5})") << "“text”应为文字";
}

void WorkFilesTest::unreadableProjects() {
    QFETCH(QByteArray, json);
    QFETCH(QString, said);
    try {
        (void)readProject(json, "/");
        // QFAIL is reached only when readProject returns normally. An exception of another type is
        // not caught below, so it fails the test as well.
        QFAIL("an unreadable project was read");
    } catch (const ProjectError &e) {
        // fromStdString reads the message as UTF-8, which the Chinese fragment needs to match. On
        // a mismatch the whole message is printed.
        QVERIFY2(QString::fromStdString(e.what()).contains(said), e.what());
    }
}

// The second column lists the voice, speed, pitch and pause expected for the second segment. A
// true in follow takes that column from the first segment: {false, true, true, true} keeps the
// row's own 冬冬-男声 but turns 快速-3级 into 慢速-1级, 高 into 低 and 后不停顿 into 后接停顿1秒.
void WorkFilesTest::controlRowRules_data() {
    QTest::addColumn<QList<bool>>("follow");
    QTest::addColumn<QStringList>("second");
    QTest::newRow("the control row's first items")
        << QList<bool>{false, true, true, true}
        << QStringList{"冬冬-男声", "慢速-1级", "低", "后接停顿1秒"};
    QTest::newRow("every column its own") << QList<bool>{false, false, false, false}
                                          << QStringList{"冬冬-男声", "快速-3级", "高", "后不停顿"};
    QTest::newRow("every column follows row 2")
        << QList<bool>{true, true, true, true}
        << QStringList{"萱萱-女声", "慢速-1级", "低", "后接停顿1秒"};
}

// The save takes the table as the window's control row says, from the
// window and from a project alike.
void WorkFilesTest::controlRowRules() {
    QFETCH(QList<bool>, follow);
    QFETCH(QStringList, second);
    SegmentTable table;
    table.controlRow = true;
    // std::copy writes over existing places and adds none, so table.follow must already have room
    // for the four values.
    std::copy(follow.begin(), follow.end(), table.follow.begin());
    table.rows = {row("一", "萱萱-女声", "慢速-1级", "低", "后接停顿1秒"),
                  row("二", "冬冬-男声", "快速-3级", "高", "后不停顿")};
    const QList<SegmentRow> rows = segmentRowsOf(table);
    QCOMPARE(rows.size(), 2);
    QCOMPARE((QStringList{rows[1].voiceLabel, rows[1].speedLabel, rows[1].pitchLabel,
                          rows[1].pauseLabel}),
             second);
    // The text has no follow switch: it stays the row's own even when the four other columns are
    // taken from the first segment.
    QCOMPARE(rows[1].text, QString("二"));
}

// What 导出表格… writes, the command line and 导入表格… read back as it was.
void WorkFilesTest::segmentsCsvReadsBackAsWritten() {
    QList<SegmentRow> rows;
    // Each text tests one CSV hazard: commas, quotes that must be doubled or otherwise protected,
    // spaces at the ends that must not be trimmed, and an empty cell.
    const QStringList texts{"普通的一段", "有逗号，也有英文逗号, 的一段", "他说：\"好\"",
                            " 前后有空格 ", ""};
    // The different remainders vary the labels from row to row, so swapped rows or columns show
    // up. With five texts the pause index runs 0, 1, 2, 3, 0, which uses all four pauses.
    for (int i = 0; i < texts.size(); ++i)
        rows << row(texts[i], voiceLabels()[i % 7], speedLabels()[i % 3],
                    pitchLabels()[(i + 1) % 3],
                    QStringList{"后不停顿", "后接停顿1秒", "后接停顿2秒", "后接停顿3秒"}[i % 4]);
    const QString csv = segmentsCsvText(rows);
    // The header is fixed to the letter, with a CRLF line end, since the files are exchanged
    // between the window and the command line.
    QVERIFY(csv.startsWith("text,voice,speed,pitch,pause\r\n"));
    QVERIFY(sameRows(readSegmentsCsv(csv, "静静-女声", "正常-2级", "正常"), rows));
}

void WorkFilesTest::segmentsCsvRefusesALineBreak() {
    try {
        (void)segmentsCsvText({row("一", "静静-女声", "正常-2级", "正常", "后不停顿"),
                               row("两\n行", "静静-女声", "正常-2级", "正常", "后不停顿")});
        // The first row is fine and the second is not, so the 第 2 段 expected below proves that the
        // message counts from 1 and points at the offending row.
        QFAIL("a row of two lines was written");
    } catch (const SegmentsError &e) {
        QVERIFY2(QString::fromStdString(e.what()).startsWith("第 2 段的文字中有换行"), e.what());
    }
}

void WorkFilesTest::unusableSettings_data() {
    QTest::addColumn<ServiceSettings>("settings");
    QTest::addColumn<Provider>("provider");
    QTest::addColumn<QString>("subject"); // empty: usable
    QTest::addColumn<bool>("missing");
    // Each call starts from a new copy of the usable settings, so no row sees another's change.
    // The change must take its argument by reference, or the copy would be returned unaltered.
    const auto with = [](auto change) {
        ServiceSettings s = usableSettings();
        change(s);
        return s;
    };
    QTest::newRow("all there") << usableSettings() << Provider::Jd << "" << false;
    QTest::newRow("JD's address empty") << with([](ServiceSettings &s) { s.jdTtsEndpoint.clear(); })
                                        << Provider::Jd << "jd_tts_endpoint" << true;
    // A key of spaces counts as missing, not as invalid.
    QTest::newRow("JD's key blank") << with([](ServiceSettings &s) { s.jdAppKey = "  "; })
                                    << Provider::Jd << "jd_app_key" << true;
    // From here to the query row the address is filled in but wrong, so missing is false and the
    // kind expected is SettingInvalid.
    QTest::newRow("JD's address without https")
        << with([](ServiceSettings &s) { s.jdTtsEndpoint = "aiapi.jd.com"; }) << Provider::Jd
        << "jd_tts_endpoint" << false;
    QTest::newRow("JD's address in the clear")
        << with([](ServiceSettings &s) { s.jdTtsEndpoint = "http://aiapi.jd.com"; }) << Provider::Jd
        << "jd_tts_endpoint" << false;
    QTest::newRow("no host") << with([](ServiceSettings &s) { s.jdTtsEndpoint = "https://"; })
                             << Provider::Jd << "jd_tts_endpoint" << false;
    QTest::newRow("a blank inside")
        << with([](ServiceSettings &s) { s.jdTtsEndpoint = "https://aiapi .jd.com"; })
        << Provider::Jd << "jd_tts_endpoint" << false;
    // Baidu's requests append their path to the address as plain text. After ?a=1 such a path
    // would become part of the query.
    QTest::newRow("a query") << with([](ServiceSettings &s) {
        s.jdTtsEndpoint = "https://aiapi.jd.com/?a=1";
    }) << Provider::Jd << "jd_tts_endpoint"
                             << false;
    // Only the chosen provider's settings matter. The same empty address is a failure in the next
    // row, where the provider is Baidu.
    QTest::newRow("Baidu's empty, JD's voice")
        << with([](ServiceSettings &s) { s.baiduTokenEndpoint.clear(); }) << Provider::Jd << ""
        << false;
    QTest::newRow("Baidu's token address empty")
        << with([](ServiceSettings &s) { s.baiduTokenEndpoint.clear(); }) << Provider::Baidu
        << "baidu_token_endpoint" << true;
    QTest::newRow("Baidu's synthesis address with a user")
        << with([](ServiceSettings &s) { s.baiduTtsEndpoint = "https://me@tsn.baidu.com"; })
        << Provider::Baidu << "baidu_tts_endpoint" << false;
    // Three settings are empty, and the secret is cleared first, yet the API key must be the one
    // named: the order of checking decides, not the order of the changes.
    QTest::newRow("the first of several, in the file's order") << with([](ServiceSettings &s) {
        s.baiduSecretKey.clear();
        s.baiduApiKey.clear();
        s.baiduTtsEndpoint.clear();
    }) << Provider::Baidu << "baidu_api_key" << true;
}

// A service is only sent requests with its keys and an https address; the
// failure names the setting and never its value.
void WorkFilesTest::unusableSettings() {
    QFETCH(ServiceSettings, settings);
    QFETCH(Provider, provider);
    QFETCH(QString, subject);
    QFETCH(bool, missing);
    const std::optional<JobFailure> failure = unusableSetting(settings, provider);
    QCOMPARE(failure.has_value(), !subject.isEmpty());
    // Usable rows end here; everything below reads the failure and needs one to exist.
    if (!failure)
        return;
    QCOMPARE(failure->kind(), missing ? FailureKind::SettingMissing : FailureKind::SettingInvalid);
    QCOMPARE(failure->subject(), subject);
    QVERIFY(windowText(*failure).contains(subject));
    QVERIFY(cliText(*failure).contains("设置文件"));
    for (const QString &secret : {settings.jdSecretKey, settings.baiduSecretKey}) {
        // An empty string is contained in every string, so a cleared secret would fail the checks
        // below without having leaked.
        if (!secret.trimmed().isEmpty()) {
            QVERIFY(!windowText(*failure).contains(secret));
            QVERIFY(!QString(failure->what()).contains(secret));
        }
    }
}

// Three ways for a draft to be unreadable: JSON that breaks off, sound JSON with a version this
// program does not know, and bytes that are not JSON at all.
void WorkFilesTest::draftThatCannotBeReadIsSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("half written") << QByteArray(R"({"version":1,"text":"写了一半的)");
    QTest::newRow("a later version") << QByteArray(R"({"version":9,"text":"新版本的草稿"})");
    // The line ends and the byte 0x89, which is not valid UTF-8 by itself, would be altered by
    // handling the file as text, so the byte comparison would notice.
    QTest::newRow("not a draft") << QByteArray("\x89PNG\r\n\x1A\n", 8);
}

// A draft that cannot be read is never deleted: it is set aside, byte for
// byte, and the user is told where.
void WorkFilesTest::draftThatCannotBeReadIsSetAside() {
    QFETCH(QByteArray, bytes);
    // Each row gets a new folder, removed with this object. That is why exactly one set-aside file
    // can be expected below.
    QTemporaryDir dir;
    const QString path = dir.filePath("draft.talvorin");
    writeFile(path, bytes);
    QList<DraftNotice> notices;
    QVERIFY(!readDraft(path, &notices).has_value());
    // The old name must be free again, so that the next draft can be saved there without
    // overwriting the unreadable one.
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"draft-unreadable-*.talvorin"});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0].kind == DraftNotice::Kind::SetAside);
    // The notice carries the full path of the file under its new name, not the path the draft had.
    QCOMPARE(notices[0].path, dir.filePath(aside[0]));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because a class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(WorkFilesTest)
#include "tst_workfiles.moc"
