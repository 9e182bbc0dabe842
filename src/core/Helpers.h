#pragma once

#include <QString>
#include <QStringView>

namespace core {

// The text with every single quote doubled, for a value inside an SQL string
// literal.
QString QuoteSql(QStringView text);

// Which punctuation set a test uses: the full set refused in credentials and
// stripped from sign-in texts, or the upload's set, which allows "/".
enum class PunctuationSet { Full, WithoutSlash };

// The 32 ASCII punctuation characters and 20 CJK and typographic ones.
bool isPunctuation(QChar c, PunctuationSet set = PunctuationSet::Full);
bool containsPunctuation(QStringView text, PunctuationSet set = PunctuationSet::Full);
QString stripPunctuation(QStringView text, PunctuationSet set = PunctuationSet::Full);

} // namespace core
