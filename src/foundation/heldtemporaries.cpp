/*
 * Derives the names of held files and moves a file to an unused name beside another. Held names
 * come from hashing a key, so a later run can work them out again. Kept names are random, and a
 * taken one leads to another draw.
 */
#include "heldtemporaries.h"

#include "safefileops.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace SafeFileOps {

QStringList heldTemporaryNames(QStringView key)
{
    QStringList names;
    QByteArray source = key.toUtf8();
    for (int attempt = 0; attempt < heldTemporaryNameCount; ++attempt) {
        // The first from the key alone; each further one from the key, a NUL (which no
        // key holds) and its number.
        if (attempt > 0)
            source = key.toUtf8() + '\0' + QByteArray::number(attempt);
        // A different derivation would no longer find files held under names from an earlier run.
        const QByteArray digest = QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex();
        names.append(QStringLiteral(".qm-") + QString::fromLatin1(digest.left(8)) + QStringLiteral(".held"));
    }
    return names;
}

std::expected<QString, FileError> keepBeside(const QString& file, const QString& beside)
{
    const QFileInfo target(beside);
    const QString name = target.fileName();
    // A dot at position 0 begins a hidden name, not an extension: ".profile" becomes
    // ".profile.kept-<digits>".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString folder = target.path();
    std::expected<void, FileError> moved = std::unexpected(FileError::fromCode(EEXIST, beside));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString kept = folder + u'/' + base + QStringLiteral(".kept-")
            + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0') + extension;
        moved = moveWithoutOverwrite(file, kept);
        if (moved)
            return kept;
        // Only a taken name is worth another draw; other errors end the search and are returned.
        if (moved.error().code != EEXIST)
            break;
    }
    return std::unexpected(moved.error());
}

} // namespace SafeFileOps
