#include "heldtemporaries.h"

#include "safefileops.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace SafeFileOps {

QString heldTemporaryName(QStringView key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral(".qm-") + QString::fromLatin1(digest.left(8)) + QStringLiteral(".held");
}

std::expected<QString, FileError> keepBeside(const QString& file, const QString& beside)
{
    const QFileInfo target(beside);
    const QString name = target.fileName();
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
        if (moved.error().code != EEXIST)
            break;
    }
    return std::unexpected(moved.error());
}

} // namespace SafeFileOps
