#pragma once

#include <QRegularExpression>

#include "platform/script/Object.h"

namespace script {

// New RegExp / CreateObject("VBScript.RegExp"): Pattern, Global, IgnoreCase, Multiline, Test,
// Replace ($1 … $99, $&, $`, $', $$) and Execute, which returns a Matches collection of Match
// objects (Value, FirstIndex, Length, SubMatches). Patterns use the JavaScript-style syntax
// VBScript documents; an invalid pattern raises error 5017.
class RegExpObject : public Object
{
public:
    QString typeName() const override;
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;

private:
    QRegularExpression compiled() const;

    QString m_pattern;
    bool m_global = false;
    bool m_ignoreCase = false;
    bool m_multiline = false;
};

} // namespace script
