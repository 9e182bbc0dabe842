#pragma once

class QCoreApplication;

namespace ui {

// Loads Qt's own Chinese translations (qtbase_zh_CN from the system's Qt
// translations folder), so standard buttons and dialogs speak Chinese
// ("确定", "取消", "是", "否"). Returns false when they are not installed;
// the program then runs with Qt's English button texts.
bool installChineseTranslations(QCoreApplication &application);

} // namespace ui
