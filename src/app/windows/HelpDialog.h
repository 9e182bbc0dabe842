#pragma once

#include <QDialog>
#include <QList>

class QLabel;

namespace app {

// "使用帮助": seven topics on the left; a click shows that topic's texts.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget *parent = nullptr);

    // Shows the texts of topic `index` (0 to 6) and hides every other text.
    void showTopic(int index);
    int topicCount() const { return int(m_topics.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLabel *> m_topics;
    QList<QList<QLabel *>> m_texts;
};

} // namespace app
