#include "reports/Presenter.h"

#include "core/Prompter.h"
#include "core/SystemText.h"

namespace reports {

using namespace Qt::StringLiterals;

Presentation presentReport(Presenter &presenter, core::Prompter &prompter, workbook::Workbook &book,
    const QString &reportName, const QString &password)
{
    presenter.step(u"正在保存并打开报表…"_s);
    const Presentation presentation = presenter.present(book, reportName, password);
    presenter.finishWatching();
    presenter.setStatus({});
    if (!presentation.ok) {
        prompter.error(core::standardTitle(),
            core::text(core::TextKey::ReportSaveFailed) + u"\n"_s + presentation.message);
    } else if (!presentation.opened && !presentation.message.isEmpty()) {
        prompter.information(core::standardTitle(), presentation.message);
    }
    return presentation;
}

bool isWpsViewer(const Presenter &presenter)
{
    return presenter.viewerName().contains(u"WPS"_s);
}

QString outputFileName(const QString &name, const QDateTime &time)
{
    QString base = name.trimmed();
    for (QChar &c : base) {
        // Separators, characters other systems refuse in names, and controls.
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
            || c == u'>' || c == u'|' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    if (base.isEmpty() || base.startsWith(u'.'))
        base.prepend(u"报表"_s);
    return base + u'-' + time.toString(u"yyyyMMdd-HHmmss"_s) + u".xlsx"_s;
}

} // namespace reports
