#include "jobfailure.h"

namespace {

// A service's message is shown as it came, but never at a length that would
// push the rest of the status bar out of sight.
const int kLongestServiceMessage = 60;

QString serviceSays(const QString &code, const QString &message) {
    if (code.isEmpty() && message.isEmpty())
        return QString();
    QString text = message.simplified();
    if (text.size() > kLongestServiceMessage)
        text = text.left(kLongestServiceMessage) + "…";
    if (code.isEmpty())
        return "（" + text + "）";
    return text.isEmpty() ? "（代码 " + code + "）" : "（代码 " + code + "：" + text + "）";
}

} // namespace

JobFailure::JobFailure(FailureKind kind, const std::string &detail, QString serviceCode,
                       QString serviceMessage)
    : std::runtime_error(detail), kind_(kind), serviceCode_(std::move(serviceCode)),
      serviceMessage_(std::move(serviceMessage)) {}

JobFailure JobFailure::naming(FailureKind kind, const QString &subject, const std::string &detail) {
    JobFailure failure(kind, detail);
    failure.subject_ = subject;
    return failure;
}

QString JobFailure::userMessage(FrontEnd frontEnd) const {
    return failureMessage(kind_, serviceCode_, serviceMessage_, frontEnd, subject_);
}

QString failureMessage(FailureKind kind, const QString &serviceCode, const QString &serviceMessage,
                       FrontEnd frontEnd, const QString &subject) {
    const QString said = serviceSays(serviceCode, serviceMessage);
    const bool window = frontEnd == FrontEnd::Window;
    switch (kind) {
    case FailureKind::ServiceUnreachable:
        return "语音服务无法连接：请检查设置中的服务地址和网络";
    case FailureKind::ServiceDropped:
        return "语音服务中断了连接：请检查网络后重试";
    case FailureKind::CertificateUntrusted:
        return "证书无法验证：请检查设置中的 ca_file 和服务地址";
    case FailureKind::ServiceTimeout:
        return "语音服务响应超时：请检查网络后重试";
    case FailureKind::KeyRejected:
        return "密钥被拒绝" + said + "：请检查设置中的密钥";
    case FailureKind::ServiceError:
        return "服务返回错误" + said + "：请稍后重试或修改文本";
    case FailureKind::NoAudio:
        return "语音服务没有返回音频：请稍后重试";
    case FailureKind::FfmpegMissing:
        return "找不到 FFmpeg：请安装 FFmpeg 或把它放进程序目录";
    case FailureKind::MediaFailed:
        return "FFmpeg 处理失败：请检查磁盘空间后重试";
    case FailureKind::MusicUnreadable:
        return "背景音乐无法读取：语音已保存但没有配乐，请换一个音乐文件";
    case FailureKind::NothingToSay:
        return "文本中没有可朗读的文字：请输入要朗读的内容";
    case FailureKind::NoSegments:
        return window ? "分段表格中没有内容：请先点击“增加一行”"
                      : "分段表格中没有内容：标题行之后每行一段";
    case FailureKind::FileError:
        return window ? "无法写入工作目录中的文件：请检查权限和磁盘空间"
                      : "无法写入临时工作目录中的文件：请检查权限和磁盘空间";
    case FailureKind::OutputUnwritable:
        return "无法写入 " + subject + "：请检查权限和磁盘空间";
    case FailureKind::OutputExists:
        return "已存在 " + subject + "：加 --force 覆盖";
    case FailureKind::PauseClipMissing:
        return "找不到停顿音频 " + subject + "：请从程序目录运行或重新安装";
    case FailureKind::VideoUnreadable:
        return window ? "视频无法读取：请点击“添加视频”选择一个 MP4 文件"
                      : "视频无法读取：请用 --video 指定一个 MP4 文件";
    case FailureKind::BackgroundUnreadable:
        if (!subject.isEmpty())
            return "背景图片 " + subject +
                   (window ? " 已损坏或不完整：请换一张 PNG 或 JPEG 图片，或改用背景颜色"
                           : " 已损坏或不完整：请用 --background 指定另一张图片或 #RRGGBB 颜色");
        return window
                   ? "背景图片无法读取：请选择一张 PNG 或 JPEG 图片，或改用背景颜色"
                   : "背景图片无法读取：请用 --background 指定一张 PNG 或 JPEG 图片或 #RRGGBB 颜色";
    case FailureKind::BackgroundTooLarge:
        return "背景图片 " + subject + " 太大：最大可用 16000×16000 像素，请缩小后再用";
    case FailureKind::VideoProbeStuck:
        return "读取视频信息超时：请检查视频文件所在的磁盘后重试";
    case FailureKind::NoSpeechToMerge:
        return window ? "语音目录中没有语音：请先保存语音"
                      : "找不到语音文件：请检查 --speech 指定的文件";
    case FailureKind::NoSubtitlesForSpeech:
        return window ? "最新的语音没有同名字幕：请重新保存语音"
                      : "找不到字幕文件：请用 --subtitles 指定 ASS 文件";
    case FailureKind::SubtitlesUnreadable:
        return window ? "字幕文件中没有可读的字幕：请重新保存语音"
                      : "字幕文件中没有可读的字幕：请检查 --subtitles 指定的文件";
    case FailureKind::SoundCheckFailed:
        return "生成的声音未通过发布前检查（" + subject +
               "），没有保存：请重试，仍失败请报告此问题";
    case FailureKind::Cancelled:
        return "任务已停止";
    case FailureKind::SettingMissing:
        return "缺少设置 " + subject +
               (window ? "：请点击“设置”填写后再试" : "：请在设置文件中填写后再试");
    case FailureKind::SettingInvalid:
        return "设置 " + subject + " 不是有效的服务地址：应为 https:// 开头的地址" +
               (window ? "，请点击“设置”修改" : "，请在设置文件中修改");
    }
    return unexpectedFailureMessage();
}

QString unexpectedFailureMessage() {
    return "任务失败：请重试，详情见程序输出";
}
