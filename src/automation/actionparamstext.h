#pragma once

#include <QHash>
#include <QString>

// The parameters of a run-action call, written "key=value;key=value". Pieces are cut
// at ";" (empty ones dropped); in each, leading "=" are skipped and the piece is cut
// at its next "=": the key before, the value after (further "=" included). A piece
// without "=" or with nothing after it is ignored. Key and value lose blanks and tabs
// at both ends; a later key replaces an earlier one; letter case is kept.
namespace ActionParamsText {

QHash<QString, QString> parse(const QString& text);

} // namespace ActionParamsText
