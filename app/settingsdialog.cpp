/*
 * Shows the speech services' settings as fields, tests them and saves them. Each field is
 * registered in fields_ under its setting's name, and services() and accept() read from there, so
 * a test uses what is typed, saved or not. A test runs on its own thread with a copy of the
 * settings and sends its outcome back to the dialog's thread, where showVerdict displays it. The
 * tests share one cancel flag; the destructor raises it and waits, because the threads use the
 * dialog.
 */
#include "app/settingsdialog.h"

#include "app/windowtext.h"
#include "config/settings.h"
#include "jobs/connectiontest.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvorin::app {

namespace {

// The fields' captions, by setting, as a verdict names them.
const QMap<QString, QString> kCaptions{
    {"jd_app_key", "AppKey"},
    {"jd_secret_key", "SecretKey"},
    {"jd_tts_endpoint", "服务地址"},
    {"baidu_api_key", "API Key"},
    {"baidu_secret_key", "Secret Key"},
    {"baidu_token_endpoint", "令牌地址"},
    {"baidu_tts_endpoint", "合成地址"},
    {"ca_file", "另外信任的 CA 证书"},
    {"more_software_url", "“更多软件”网页"},
};

} // namespace

SettingsDialog::SettingsDialog(const tts::ServiceSettings &services, const QString &moreSoftwareUrl,
                               QWidget *parent)
    : QDialog(parent), cancel_(std::make_shared<core::CancelFlag>()) {
    setWindowTitle(QStringLiteral("设置"));
    auto *layout = new QVBoxLayout(this);
    auto *intro =
        new QLabel(QStringLiteral("填写一个或两个语音服务的密钥（每个服务只朗读它自己的声音），"
                                  "服务地址已填好公开的地址。按“测试连接”看密钥能否使用。"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Builds one service's box and registers its test button and verdict label by provider. The
    // button row is not added yet: the second part of the result does that when called after the
    // fields, so that the row ends up below them. That function captures the pointers by value, as
    // this call's variables are gone by then.
    const auto group = [&](const QString &title, tts::Provider provider) {
        auto *box = new QGroupBox(title, this);
        auto *form = new QFormLayout(box);
        layout->addWidget(box);
        auto *button = new QPushButton(QStringLiteral("测试连接"), box);
        auto *verdict = new QLabel(box);
        verdict->setWordWrap(true);
        testButtons_.insert(provider, button);
        verdicts_.insert(provider, verdict);
        connect(button, &QPushButton::clicked, this, [this, provider] { test(provider); });
        return std::make_pair(form, [form, button, verdict] {
            auto *row = new QHBoxLayout;
            row->addWidget(button);
            row->addWidget(verdict, 1);
            form->addRow(row);
        });
    };
    // The public address becomes the field's real text, not a placeholder, so a test uses it, and
    // 确定 passes it on from an editable field even if the user never touched it.
    const auto withDefault = [](const QString &value, const char *address) {
        return value.isEmpty() ? QString::fromLatin1(address) : value;
    };

    auto [jd, jdTest] = group(QStringLiteral("京东语音"), tts::Provider::Jd);
    jd->addRow(kCaptions["jd_app_key"], addField("jd_app_key", services.jdAppKey,
                                                 "京东 AI 开放平台控制台中的 AppKey", true));
    jd->addRow(kCaptions["jd_secret_key"], addField("jd_secret_key", services.jdSecretKey,
                                                    "与 AppKey 一起给出的 SecretKey", true));
    jd->addRow(kCaptions["jd_tts_endpoint"],
               addField("jd_tts_endpoint",
                        withDefault(services.jdTtsEndpoint, config::kJdTtsAddress),
                        "https://…，京东 AI 开放平台接口文档中的地址（程序在后面加 /jdai/tts）"));
    jdTest();

    auto [baidu, baiduTest] = group(QStringLiteral("百度语音"), tts::Provider::Baidu);
    baidu->addRow(kCaptions["baidu_api_key"], addField("baidu_api_key", services.baiduApiKey,
                                                       "百度智能云语音应用的 API Key", true));
    baidu->addRow(kCaptions["baidu_secret_key"],
                  addField("baidu_secret_key", services.baiduSecretKey,
                           "与 API Key 一起给出的 Secret Key", true));
    baidu->addRow(kCaptions["baidu_token_endpoint"],
                  addField("baidu_token_endpoint",
                           withDefault(services.baiduTokenEndpoint, config::kBaiduTokenAddress),
                           "https://…（程序在后面加 /oauth/2.0/token）"));
    baidu->addRow(kCaptions["baidu_tts_endpoint"],
                  addField("baidu_tts_endpoint",
                           withDefault(services.baiduTtsEndpoint, config::kBaiduTtsAddress),
                           "https://…（程序在后面加 /text2audio）"));
    baiduTest();

    auto *other = new QFormLayout;
    layout->addLayout(other);
    other->addRow(kCaptions["ca_file"],
                  addField("ca_file", services.caFile,
                           "可不填：PEM 文件，如本机 talvorin-speechd 的 ca.pem"));
    other->addRow(kCaptions["more_software_url"],
                  addField("more_software_url", moreSoftwareUrl, "可不填"));

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    layout->addWidget(problem_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
    // Measured last, once everything is in the layout.
    resize(560, sizeHint().height());
}

SettingsDialog::~SettingsDialog() {
    // Raising the flag first lets running tests end early instead of being waited for in full. The
    // wait itself is needed because a worker still calls invokeMethod on this dialog. Verdicts
    // queued but not yet delivered are dropped by Qt along with the dialog.
    cancel_->cancel();
    // A finished thread is deleted through deleteLater, which turns its QPointer null; such
    // entries are skipped.
    for (const QPointer<QThread> &thread : tests_) {
        if (thread)
            thread->wait();
    }
}

QLineEdit *SettingsDialog::addField(const QString &key, const QString &value, const QString &hint,
                                    bool secret) {
    auto *edit = new QLineEdit(value, this);
    edit->setPlaceholderText(hint);
    edit->setToolTip(hint);
    // Keys are never shown in the clear.
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    // Read-only is also the mark by which accept() leaves a field out of the changes, so the
    // environment's value is not copied into the file. The tooltip then names the variable in
    // place of the hint.
    const QByteArray environmentName = config::settingEnvironmentName(key);
    if (qEnvironmentVariableIsSet(environmentName.constData())) {
        edit->setReadOnly(true);
        edit->setToolTip("由环境变量 " + QString::fromLatin1(environmentName) +
                         " 给出，这里不能修改");
    }
    fields_.insert(key, edit);
    return edit;
}

// Each name used here must have been registered by addField: an unknown one gives a null pointer,
// which is dereferenced at once.
tts::ServiceSettings SettingsDialog::services() const {
    const auto text = [this](const char *key) { return fields_.value(key)->text().trimmed(); };
    tts::ServiceSettings s;
    s.jdAppKey = text("jd_app_key");
    s.jdSecretKey = text("jd_secret_key");
    s.jdTtsEndpoint = text("jd_tts_endpoint");
    s.baiduApiKey = text("baidu_api_key");
    s.baiduSecretKey = text("baidu_secret_key");
    s.baiduTokenEndpoint = text("baidu_token_endpoint");
    s.baiduTtsEndpoint = text("baidu_tts_endpoint");
    s.caFile = text("ca_file");
    return s;
}

void SettingsDialog::test(tts::Provider provider) {
    // Widgets may be read only on the dialog's thread, so the fields are copied before the worker
    // starts; typing during the test does not affect it.
    const tts::ServiceSettings settings = services();
    // Stays disabled until showVerdict, so a service has at most one test from its button at a
    // time. The other service can be tested meanwhile.
    testButtons_[provider]->setEnabled(false);
    verdicts_[provider]->setText(QStringLiteral("正在测试…"));
    // The worker holds its own share of the flag, which keeps the pointer from cancel.get() valid
    // for the whole test.
    const std::shared_ptr<core::CancelFlag> cancel = cancel_;
    QThread *thread = QThread::create([this, settings, provider, cancel] {
        const std::optional<core::JobFailure> failure =
            jobs::testConnection(settings, provider, cancel.get());
        // This runs on the worker thread, while showVerdict changes widgets; the queued call moves
        // it to the dialog's thread.
        QMetaObject::invokeMethod(
            this, [this, provider, failure] { showVerdict(provider, failure); },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    tests_ << thread;
    thread->start();
}

void SettingsDialog::showVerdict(tts::Provider provider,
                                 const std::optional<core::JobFailure> &failure) {
    testButtons_[provider]->setEnabled(true);
    // Having no failure means success. A failure about one setting names its field by caption:
    // SettingMissing with the subject jd_app_key gives 不能使用：请先填写AppKey. Other failures take their
    // wording from windowText.
    QString text = QStringLiteral("可以使用：服务已应答，密钥有效");
    if (failure && failure->kind() == core::FailureKind::SettingMissing)
        text = "不能使用：请先填写" + kCaptions.value(failure->subject());
    else if (failure && failure->kind() == core::FailureKind::SettingInvalid)
        text = "不能使用：" + kCaptions.value(failure->subject()) + "应为 https:// 开头的地址";
    else if (failure)
        text = "不能使用：" + windowText(*failure);
    verdicts_[provider]->setText(text);
}

void SettingsDialog::accept() {
    // Gathers every editable field, changed or not; one that was cleared is passed on as an empty
    // value.
    QList<config::SettingChange> changes;
    for (auto field = fields_.begin(); field != fields_.end(); ++field) {
        if (!field.value()->isReadOnly())
            changes << config::SettingChange{field.key(), field.value()->text().trimmed()};
    }
    // On failure the dialog stays open with everything typed still in its fields.
    if (!config::changeSettings(changes)) {
        problem_->setText("无法写入设置文件 " + config::settingsFilePath() +
                          "：请检查它的权限，或去掉值中的换行等控制字符");
        return;
    }
    QDialog::accept();
}

} // namespace talvorin::app
