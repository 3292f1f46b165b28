#pragma once

#include "core/cancelflag.h"
#include "core/jobfailure.h"
#include "tts/servicesettings.h"
#include "tts/voicecatalog.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talvorin::app {

// 设置: the services' keys and addresses (the public addresses filled in
// where a field is empty), the extra CA and the more-software page. 测试连接
// makes one small real request to its service with the fields as they stand
// and says whether they work; 确定 writes the fields through the settings'
// one writer, 取消 writes nothing. A setting the environment gives is shown
// and cannot be changed here.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const tts::ServiceSettings &services, const QString &moreSoftwareUrl,
                   QWidget *parent);
    // Stops the connection tests still running and waits for them.
    ~SettingsDialog() override;

    // The field of a setting, by its name in the file (jd_app_key, …).
    QLineEdit *field(const QString &key) const { return fields_.value(key); }
    QPushButton *testButton(tts::Provider provider) const { return testButtons_.value(provider); }
    // What the last test of the service said.
    QLabel *verdict(tts::Provider provider) const { return verdicts_.value(provider); }
    // The services' settings as the fields stand.
    tts::ServiceSettings services() const;

    // Writes the fields and closes; a settings file that cannot be written
    // keeps the dialog open and says so.
    void accept() override;

private:
    QLineEdit *addField(const QString &key, const QString &value, const QString &hint,
                        bool secret = false);
    void test(tts::Provider provider);
    void showVerdict(tts::Provider provider, const std::optional<core::JobFailure> &failure);

    QMap<QString, QLineEdit *> fields_;
    QMap<tts::Provider, QPushButton *> testButtons_;
    QMap<tts::Provider, QLabel *> verdicts_;
    QLabel *problem_ = nullptr;
    std::shared_ptr<core::CancelFlag> cancel_;
    QList<QPointer<QThread>> tests_;
};

} // namespace talvorin::app
