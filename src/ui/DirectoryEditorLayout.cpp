#include "ui/DirectoryEditorLayout.h"

#include "ui/Metrics.h"
#include "ui/TextButton.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ui {

using namespace Qt::StringLiterals;

DirectoryEditorLayout::DirectoryEditorLayout(
    QDialog *window, const QString &objectName, const QString &title)
    : QVBoxLayout(window)
    , m_window(window)
{
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setFont(songFont(10));
    m_bar = new QHBoxLayout;
    addLayout(m_bar);
}

QPushButton *DirectoryEditorLayout::addButton(const QString &name, const QString &caption)
{
    auto *button = new TextButton(caption, m_window);
    button->setObjectName(name);
    m_bar->addWidget(button);
    return button;
}

void DirectoryEditorLayout::addNotes(const QStringList &notes)
{
    for (int i = 0; i < notes.size(); ++i) {
        auto *label = new QLabel(notes.at(i), m_window);
        label->setObjectName(u"Label%1"_s.arg(i + 1));
        label->setWordWrap(true);
        addWidget(label);
    }
}

} // namespace ui
