/*
 * Words what the jobs, the settings and the text files report as short Chinese sentences for the
 * terminal. Most overloads of cliText switch on an enum and return from the matching case; where a
 * value needs no sentence, the switch is left and an empty string returned. A job's outcome is
 * worded by handing its failure or warning on to cliText again. Nothing here prints or keeps
 * state: the caller passes the text to the Reporter.
 */
#include "cli/clitext.h"

namespace talvorin::cli {

namespace {
// A service's message is shown as it came, but never at a length that would
// push the rest of the line out of a terminal's width.
const int kLongestServiceMessage = 60;

// Returns the bracketed aside that a failure's sentence can take in as it is. Code 502 with
// message "bad text" gives （代码 502：bad text）, the code alone （代码 502）, the message alone （bad
// text）, and neither gives an empty string, so the caller need not test for it.
QString serviceSays(const QString &code, const QString &message) {
    if (code.isEmpty() && message.isEmpty())
        return QString();
    // simplified() turns line breaks and runs of blanks into single spaces, which keeps the
    // message on one line. It comes before the cut, so blanks do not use up the length: 75
    // characters left after it become the first 60 and an ellipsis.
    QString text = message.simplified();
    if (text.size() > kLongestServiceMessage)
        text = text.left(kLongestServiceMessage) + "…";
    if (code.isEmpty())
        return "（" + text + "）";
    return text.isEmpty() ? "（代码 " + code + "）" : "（代码 " + code + "：" + text + "）";
}

QString unforeseenFailureText() {
    return "任务失败：请重试，详情见程序输出";
}

// What the check before publishing found, in words; a subject it does not
// know is shown as it came.
QString soundCheckWords(const QString &subject) {
    namespace check = core::soundcheck;
    const QList<QPair<const char *, QString>> words{
        {check::kFormatChanged, QStringLiteral("格式改变")},
        {check::kLengthsDiffer, QStringLiteral("解码长度不一致")},
        {check::kDecodingsDiffer, QStringLiteral("两种解码结果不一致")},
        {check::kLoudnessOff, QStringLiteral("响度偏离目标")},
        {check::kPeakOver, QStringLiteral("峰值超过上限")}};
    // The keys are char pointers, so they are compared by their characters through QLatin1String;
    // the match is exact, case included.
    for (const auto &[key, said] : words)
        if (subject == QLatin1String(key))
            return said;
    return subject;
}

} // namespace

QString cliText(const core::JobFailure &failure) {
    const QString subject = failure.subject();
    // Built for every kind, though just KeyRejected and ServiceError put it in their sentence. It
    // brings its own brackets or is empty, so both sentences read well either way.
    const QString said = serviceSays(failure.serviceCode(), failure.serviceMessage());
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a sentence. Such a kind gets the general text after the switch.
    switch (failure.kind()) {
    case core::FailureKind::ServiceUnreachable:
        return "语音服务无法连接：请检查设置中的服务地址和网络";
    case core::FailureKind::ServiceDropped:
        return "语音服务中断了连接：请检查网络后重试";
    case core::FailureKind::CertificateUntrusted:
        return "证书无法验证：请检查设置中的 ca_file 和服务地址";
    case core::FailureKind::ServiceTimeout:
        return "语音服务响应超时：请检查网络后重试";
    case core::FailureKind::KeyRejected:
        return "密钥被拒绝" + said + "：请检查设置中的密钥";
    case core::FailureKind::ServiceError:
        return "服务返回错误" + said + "：请稍后重试或修改文本";
    case core::FailureKind::NoAudio:
        return "语音服务没有返回音频：请稍后重试";
    case core::FailureKind::FfmpegMissing:
        return "找不到 FFmpeg：请安装 FFmpeg 或把它放进程序目录";
    case core::FailureKind::MediaFailed:
        return "FFmpeg 处理失败：请检查磁盘空间后重试";
    case core::FailureKind::MusicUnreadable:
        return "背景音乐无法读取：语音已保存但没有配乐，请换一个音乐文件";
    case core::FailureKind::NothingToSay:
        return "文本中没有可朗读的文字：请输入要朗读的内容";
    case core::FailureKind::NoSegments:
        return "分段表格中没有内容：标题行之后每行一段";
    case core::FailureKind::FileError:
        return "无法写入临时工作目录中的文件：请检查权限和磁盘空间";
    case core::FailureKind::OutputUnwritable:
        return "无法写入 " + subject + "：请检查权限和磁盘空间";
    case core::FailureKind::OutputExists:
        return "已存在 " + subject + "：加 --force 覆盖";
    case core::FailureKind::PauseClipMissing:
        return "找不到停顿音频 " + subject + "：请从程序目录运行或重新安装";
    case core::FailureKind::VideoUnreadable:
        return "视频无法读取：请用 --video 指定一个 MP4 文件";
    case core::FailureKind::VideoIncomplete:
        return "视频文件不完整：只能读出 " + subject +
               " 秒画面，请用 --video 指定一个完整的 MP4 文件";
    case core::FailureKind::BackgroundUnreadable:
        // The subject may be empty here; the sentence then names the usable formats instead of a
        // picture.
        if (!subject.isEmpty())
            return "背景图片 " + subject +
                   " 已损坏或不完整：请用 --background 指定另一张图片或 #RRGGBB 颜色";
        return "背景图片无法读取：请用 --background 指定一张 PNG 或 JPEG 图片或 #RRGGBB 颜色";
    case core::FailureKind::BackgroundTooLarge:
        return "背景图片 " + subject + " 太大：最大可用 16000×16000 像素，请缩小后再用";
    case core::FailureKind::VideoProbeStuck:
        return "读取视频信息超时：请检查视频文件所在的磁盘后重试";
    case core::FailureKind::NoSpeechToMerge:
        return "找不到语音文件：请检查 --speech 指定的文件";
    case core::FailureKind::SpeechUnreadable:
        return "语音文件 " + subject + " 无法读取：请用 --speech 指定一个本程序保存的 MP3";
    case core::FailureKind::NoSubtitlesForSpeech:
        return "找不到字幕文件：请用 --subtitles 指定 ASS 文件";
    case core::FailureKind::SubtitlesUnreadable:
        return "字幕文件中没有可读的字幕：请检查 --subtitles 指定的文件";
    case core::FailureKind::SoundCheckFailed:
        return "生成的声音未通过发布前检查（" + soundCheckWords(subject) +
               "），没有保存：请重试，仍失败请报告此问题";
    case core::FailureKind::Cancelled:
        return "任务已停止";
    case core::FailureKind::SettingMissing:
        return "缺少设置 " + subject + "：请在设置文件中填写后再试";
    case core::FailureKind::SettingInvalid:
        return "设置 " + subject +
               " 不是有效的服务地址：应为 https:// 开头的地址，请在设置文件中修改";
    }
    return unforeseenFailureText();
}

QString cliText(core::FailureKind kind, const QString &subject) {
    // The last argument never reaches the user: the sentence is made from the kind, the subject
    // and the service's code and message alone.
    return cliText(core::JobFailure::naming(kind, subject, "checked by the command line"));
}

QString cliText(const jobs::JobOutcome &outcome) {
    // A job can end Failed without a failure to explain it, so that is tested before it is read,
    // and the general text stands in.
    if (outcome.end == jobs::JobOutcome::End::Failed)
        return outcome.failure ? cliText(*outcome.failure) : unforeseenFailureText();
    if (outcome.end == jobs::JobOutcome::End::Done && outcome.warning)
        return cliText(*outcome.warning);
    // A stopped job ends up here too; CliRun::run() has its own words for it.
    return QString();
}

QString cliText(const core::StageReport &stage) {
    switch (stage.stage) {
    case core::JobStage::Synthesising:
        // The one stage with counts and retries to tell; its text is put together after the
        // switch.
        break;
    case core::JobStage::JoiningAudio:
        return "正在拼接音频";
    case core::JobStage::MakingSubtitles:
        return "正在生成字幕";
    case core::JobStage::MixingMusic:
        return "正在混入背景音乐";
    case core::JobStage::BurningSubtitles:
        return "正在烧录字幕";
    case core::JobStage::MergingVideo:
        return "正在合成视频";
    }
    // The text grows in up to three parts. With 3 of 12 chunks done, 40 percent answered and a
    // second retry at a busy service it reads 正在合成语音 3/12 段（已完成 40%），服务繁忙，正在重试（第 2 次）….
    QString text = QString("正在合成语音 %1/%2 段").arg(stage.chunksDone).arg(stage.chunks);
    // A negative percentage means there is none to show, while 0 is shown as 0%.
    if (stage.answeredPercent >= 0)
        text += QString("（已完成 %1%）").arg(stage.answeredPercent);
    switch (stage.retryCause) {
    case core::RetryCause::None:
        break;
    case core::RetryCause::ServiceBusy:
        text += QString("，服务繁忙，正在重试（第 %1 次）…").arg(stage.retryAttempt);
        break;
    case core::RetryCause::ServiceUnreachable:
        text += QString("，连接服务失败，正在重试（第 %1 次）…").arg(stage.retryAttempt);
        break;
    }
    return text;
}

QString cliText(const jobs::LongSynthesis &save) {
    // Both figures are rounded to one decimal: 2.46 hours of speech is told as 2.5.
    return QString("这段文字约能合成 %1 小时的语音，预计合成需要约 %2 小时")
        .arg(save.speechHours, 0, 'f', 1)
        .arg(save.synthesisHours, 0, 'f', 1);
}

QString cliText(const jobs::MergeResult &merged) {
    // The picture is looked at before the fit: a video made from a picture or a colour is
    // described by that alone, and the fit is told just for real footage.
    switch (merged.picture) {
    case media::PictureSource::Kind::Picture:
        return QStringLiteral("视频由背景图片生成");
    case media::PictureSource::Kind::Colour:
        return QStringLiteral("视频由背景颜色生成");
    case media::PictureSource::Kind::Video:
        break;
    }
    switch (merged.fit) {
    case media::LengthFit::Looped:
        return QStringLiteral("视频比语音短，已循环播放到语音结束");
    case media::LengthFit::Frozen:
        return QStringLiteral("视频比语音短，已定格最后一帧到语音结束");
    case media::LengthFit::Cut:
        return QStringLiteral("视频比语音长，已在语音结束处截断");
    case media::LengthFit::AsIs:
        break;
    }
    return QString();
}

QString cliMissingSettingsText(const QStringList &missing, const QString &settingsFile) {
    return "缺少设置，请在 " + settingsFile + " 中填写：" + missing.join(", ");
}

QStringList cliDictionaryNotices(const QString &path, const config::LoadedPronunciations &loaded) {
    // Being unreadable comes first: the skipped lines are not looked at then, and the path is
    // named instead.
    if (!loaded.readable)
        return {"无法读取读音修正文件：" + path};
    if (loaded.skippedLines.isEmpty())
        return {};
    QStringList numbers;
    for (int line : loaded.skippedLines)
        numbers << QString::number(line);
    return {"读音修正文件第 " + numbers.join("、") + " 行格式不对，已跳过"};
}

QString cliText(const config::TextFile &file, const QString &path) {
    // Only the Unopenable text names the path; the other two refusals tell how to get a usable
    // file.
    switch (file.refusal) {
    case config::TextFile::Refusal::None:
        break;
    case config::TextFile::Refusal::Unopenable:
        return "无法打开文件：" + path;
    case config::TextFile::Refusal::UnknownEncoding:
        return QStringLiteral("无法识别文件的编码：请把它存为 UTF-8 或 GBK 文本");
    case config::TextFile::Refusal::NotText:
        return QStringLiteral("这不是文本文件：请选择 .txt 文本文件");
    }
    return QString();
}

QString cliText(const config::SettingsNotice &notice) {
    using Kind = config::SettingsNotice::Kind;
    switch (notice.kind) {
    case Kind::ValueRefused:
        return "设置 " + notice.subject + " 的值无效（" + notice.detail + "），已使用默认值";
    case Kind::ControlCharacters:
        return "设置 " + notice.subject + " 的值无效（不能含有换行等控制字符），已使用默认值";
    case Kind::MusicVolumeConverted:
        // The percent sign after %1 is literal text. A detail of 30 with belowDb 10 reads 背景音乐音量
        // 30% 已换算为低于人声 10 dB.
        return QString("背景音乐音量 %1% 已换算为低于人声 %2 dB（music_below_voice）")
            .arg(notice.detail)
            .arg(notice.belowDb);
    case Kind::FolderUnmade:
        return "无法创建设置文件夹 " + notice.subject;
    case Kind::FileUnmade:
        return "无法创建设置文件 " + notice.subject;
    case Kind::FileUnrestrictable:
        return "无法限制设置文件的权限，未创建 " + notice.subject;
    case Kind::FileUnwritten:
        return "无法写入设置文件 " + notice.subject;
    case Kind::StillReadableByOthers:
        return "设置文件保存着密钥却可被他人读取，且无法更改其权限：" + notice.subject;
    case Kind::Restricted:
        return QStringLiteral("设置文件保存着密钥，已改为仅本人可读写");
    }
    return QString();
}

} // namespace talvorin::cli
