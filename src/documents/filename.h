#pragma once

#include <QString>
#include <QStringView>

// The parts of a file name as documents and the opener use them. The extension is the
// text after the last "." of the last path component, provided that dot is neither the
// component's first nor its last character: ".bashrc" and "notes." have none, and
// "notes.tar.md" has "md".
namespace FileName {

// The last path component; trailing "/" are ignored.
QString lastComponent(QStringView path);
// The extension of the last path component, as written (not lower-cased).
QString extension(QStringView path);
// The last path component without its extension and the dot before it.
QString withoutExtension(QStringView path);

} // namespace FileName
