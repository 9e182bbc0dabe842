#include "reports/Presenter.h"

namespace reports {

using namespace Qt::StringLiterals;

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
