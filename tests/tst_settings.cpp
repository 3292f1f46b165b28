#include "app/windowtext.h"
#include "config/settingdeclarations.h"
#include "support/jobharness.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

Q_DECLARE_METATYPE(const talvorin::config::SettingDeclaration *)

// What is made of the one declaration of each setting: the README's table,
// a value written and read back, the notice of a value that cannot be used.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readmeTableFollowsTheDeclarations();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void unusableValueKeepsTheDefault_data();
    void unusableValueKeepsTheDefault();

private:
    QString file() const { return dir_->filePath("talvorin.ini"); }

    // A folder of its own for each case: the reader keeps what it read of a
    // path, and a file made again within the same second may look unchanged.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScopedEnv> config_;
};

namespace {

QString quoted(const QString &text) {
    return text.isEmpty() ? QString() : "`" + text + "`";
}

// The cells of a setting's row before its meaning: key, default, what it takes.
QStringList readmeCells(const SettingDeclaration &setting) {
    QString byDefault = quoted(settingDefault(setting));
    if (*setting.newFileValue)
        byDefault = quoted(setting.newFileValue) + " in a new file";
    QString takes;
    switch (setting.kind) {
    case SettingKind::Text:
        break;
    case SettingKind::Address:
        takes = "an `https://` address";
        break;
    case SettingKind::Number:
        takes =
            QString::number(setting.low, 'g', 12) + " to " + QString::number(setting.high, 'g', 12);
        if (setting.takesPercentSign)
            takes += ", a `%` may follow";
        if (setting.takesOff)
            takes += ", or `off`";
        break;
    case SettingKind::Colour:
        takes = "`#RRGGBB`";
        break;
    case SettingKind::Choice:
        for (const QString &word : setting.choices)
            takes += (takes.isEmpty() ? "" : ", ") + quoted(word);
        break;
    case SettingKind::FontName:
        takes = "a font name without a comma";
        break;
    }
    return {quoted(setting.key), byDefault, takes};
}

// The rows of the README's table of settings, as their cells.
QList<QStringList> readmeRows() {
    QFile file(TALVORIN_SOURCE_DIR "/README.md");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    int at = lines.indexOf("| Key | Default | Takes | Meaning |");
    QList<QStringList> rows;
    if (at < 0)
        return rows;
    for (at += 2; at < lines.size() && lines[at].startsWith('|'); ++at) {
        QStringList cells = lines[at].split('|');
        cells = cells.mid(1, cells.size() - 2);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

} // namespace

void SettingsTest::init() {
    config_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    config_ = std::make_unique<ScopedEnv>("TALVORIN_CONFIG", file().toUtf8());
}

// Each declared setting has its row, in the file's order, saying its default
// and what it takes as the program does; then the dialogs' folders.
void SettingsTest::readmeTableFollowsTheDeclarations() {
    const QList<QStringList> rows = readmeRows();
    QVERIFY2(!rows.isEmpty(), "README.md has no table headed | Key | Default | Takes | Meaning |");
    QList<QStringList> expected;
    for (const SettingDeclaration &setting : settingDeclarations())
        expected << readmeCells(setting);
    QStringList folders;
    for (const QString &kind : kFileKinds)
        folders << quoted("last_" + kind + "_folder");
    expected << QStringList{folders.join(", "), QString(), QString()};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), 4);
        QVERIFY2(!rows[i][3].isEmpty(), qPrintable(rows[i][0] + " says nothing of its meaning"));
        QCOMPARE(rows[i].mid(0, 3).join(" | "), expected[i].join(" | "));
    }
}

void SettingsTest::writtenValuesReadBack_data() {
    QTest::addColumn<const SettingDeclaration *>("setting");
    QTest::addColumn<QString>("value");
    for (const SettingDeclaration &setting : settingDeclarations()) {
        QString value;
        switch (setting.kind) {
        case SettingKind::Text:
        case SettingKind::Address:
            // What the reader would cut, split, trim or take for a comment.
            value = "值 ;,=\"\\ 值";
            break;
        case SettingKind::Number:
            value = QString::number((setting.low + setting.high) / 2);
            break;
        case SettingKind::Colour:
            value = "#1020A0";
            break;
        case SettingKind::Choice:
            value = setting.choices.last();
            break;
        case SettingKind::FontName:
            value = "思源黑体 Heavy";
            break;
        }
        QTest::newRow(setting.key) << &setting << value;
        if (setting.takesOff)
            QTest::newRow(QByteArray(setting.key) + " off") << &setting << QString("off");
    }
}

// A value the program writes reads back unchanged, over a file made at the
// first start, and is no default, so the read cannot pass by keeping it.
void SettingsTest::writtenValuesReadBack() {
    QFETCH(const SettingDeclaration *, setting);
    QFETCH(QString, value);
    QVERIFY(value != settingDefault(*setting));
    QVERIFY(changeSettings({{setting->key, value}}));
    const AppSettings read = loadSettings();
    QVERIFY(read.notices.isEmpty());
    QCOMPARE(setting->valueIn(read), value);
    // The others keep what a new file gives them.
    for (const SettingDeclaration &other : settingDeclarations()) {
        if (&other != setting)
            QCOMPARE(other.valueIn(read),
                     *other.newFileValue ? other.newFileValue : settingDefault(other));
    }
}

void SettingsTest::unusableValueKeepsTheDefault_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("notice");
    const auto row = [](const char *line, const char *takes) {
        const QByteArray key = QByteArray(line).left(QByteArray(line).indexOf('='));
        QTest::newRow(line) << QByteArray(line)
                            << QString("设置 %1 的值无效（%2），已使用默认值")
                                   .arg(QString::fromUtf8(key), QString::fromUtf8(takes));
    };
    row("music_below_voice=40.5", "应为 0 到 40 之间的数");
    row("music_ducking=-1", "应为 0 到 30 之间的数");
    row("music_fade_in=inf", "应为 0 到 600 之间的数");
    row("music_fade_out=nan", "应为 0 到 600 之间的数");
    row("subtitle_font=Foo,Bar", "字体名中不能有逗号");
    row("subtitle_size=31%", "应为 1 到 30 之间的数（字号占画面短边的百分比）");
    row("subtitle_colour=#12345", "应为 #RRGGBB 形式的颜色");
    row("subtitle_outline_colour=black", "应为 #RRGGBB 形式的颜色");
    row("subtitle_position=left", "可选：bottom、middle、top");
    row("subtitle_margin=41", "应为 0 到 40 之间的数");
    row("video_fit=stretch", "可选：loop、freeze");
    row("jd_max_requests_per_second=0", "应为 0.1 到 1000 之间的数");
    row("baidu_max_requests_per_second=1001", "应为 0.1 到 1000 之间的数");
    row("speech_cache_mb=-1", "应为 0 到 1e+06 之间的数");
    row("loudness_target=-4", "应为 off 或 -40 到 -5 之间的数（LUFS）");
    row("true_peak=0.5", "应为 -9 到 0 之间的数");
    QTest::newRow("a control character")
        << QByteArray("music_ducking=8\x1b")
        << QString("设置 music_ducking 的值无效（不能含有换行等控制字符），已使用默认值");
}

// A value that cannot be used keeps the default and is told with what the
// setting takes.
void SettingsTest::unusableValueKeepsTheDefault() {
    QFETCH(QByteArray, line);
    QFETCH(QString, notice);
    writeFile(file(), "[General]\n" + line + "\n");
    QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner));
    const AppSettings read = loadSettings();
    QCOMPARE(read.notices.size(), 1);
    QCOMPARE(windowText(read.notices[0]), notice);
    const SettingDeclaration *setting =
        settingDeclaration(QString::fromUtf8(line.left(line.indexOf('='))));
    QVERIFY(setting);
    QCOMPARE(setting->valueIn(read), settingDefault(*setting));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
