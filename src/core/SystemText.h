#pragma once

#include "core/TextKey.h"

#include <QString>

namespace core {

// The program's fixed texts that are kept in stored form (texts.tsv): message
// texts, the standard message title. Returns the restored text.
QString text(TextKey key);

// The standard title of the program's message boxes.
QString standardTitle();

class Prompter;

// The error box of a query that failed: the stored text, then the backend's
// message `detail` after a blank line.
void showQueryFailed(Prompter &prompter, const QString &detail);

// The key's name as written in texts.tsv (for diagnostics and tests).
QString textKeyName(TextKey key);

// Restores a text kept in stored form. Returns an empty string when `stored`
// is not a stored text.
QString RestoreText(const QString &stored);

// The stored form of `plain`, as RestoreText reads it (used for cell B40).
QString StoreText(const QString &plain);

} // namespace core
