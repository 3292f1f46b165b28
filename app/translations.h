#pragma once

class QCoreApplication;

namespace talvorin::app {

// Loads Qt's own Chinese texts (the standard dialogs' 查找范围, 文件名, 打开,
// 取消 …) from Qt's translations folder; false when they are not installed.
bool installChineseTranslations(QCoreApplication &app);

} // namespace talvorin::app
