#pragma once

#include "reports/Presenter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// A Presenter for tests: records what the builders ask for and saves each
// presented workbook as <folder>/<n>.xlsx (n counting from 1), so tests can
// read the result back with the engine or an outside reader.
class RecordingPresenter : public reports::Presenter
{
public:
    explicit RecordingPresenter(
        QString folder, QString viewerName = QStringLiteral("LibreOffice Calc"));

    struct Presented
    {
        QString name;
        QString filePath;
        int activeSheet = 0;
        QString password; // the file's open password (empty: not encrypted)
    };

    QString viewerName() const override { return m_viewerName; }
    void setViewerName(const QString &name) { m_viewerName = name; }
    void setStatus(const QString &text) override { m_statuses << text; }
    void beginWatching(const QString &title) override;
    void step(const QString &text) override { m_steps << text; }
    void finishWatching() override { m_watching = false; }
    reports::Presentation present(
        workbook::Workbook &book, const QString &name, const QString &password) override;

    // Every status text in order ("" where the label was hidden).
    const QStringList &statuses() const { return m_statuses; }
    const QStringList &steps() const { return m_steps; }
    // Titles given to beginWatching, in order.
    const QStringList &watched() const { return m_watched; }
    const QList<Presented> &presented() const { return m_presented; }

private:
    QString m_folder;
    QString m_viewerName;
    QStringList m_statuses;
    QStringList m_steps;
    QStringList m_watched;
    bool m_watching = false;
    QList<Presented> m_presented;
};

} // namespace testsupport
