// mirror_bench [notes | folder]: times building the mirror push payload of a generated
// vault (default 5,000 notes, each with ten wikilinks and a small front matter), or of
// the Markdown notes of a folder, against two
// baselines measured in the same run: reading every note as strict UTF-8 (the floor:
// the payload must read them all) and resolving the same links by a linear search
// over the notes, the way a naive push would.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "documents/safefilereader.h"
#include "documents/wikilinks.h"
#include "platform/mirrorpush.h"

namespace {

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QList<VaultNoteRef> refs;
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!argument.isEmpty() && QFileInfo(argument).isDir()) {
        const QDir root(argument);
        QDirIterator it(argument, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            refs.append(VaultNoteRef{path, QFileInfo(path).completeBaseName(), root.relativeFilePath(path), path});
        }
    } else {
        const int wanted = argument.isEmpty() ? 5000 : std::max(10, argument.toInt());
        for (int i = 0; i < wanted; ++i) {
            const QString relative = QStringLiteral("folder%1/Note %2.md").arg(i % 50).arg(i);
            QString text = QStringLiteral("---\nid: n%1\ntags: a, b\n---\n# Note %1\n").arg(i);
            for (int l = 0; l < 10; ++l)
                text +=
                    QStringLiteral("Line with a link to [[Note %1]] and some words.\n").arg((i * 7 + l * 131) % wanted);
            QDir().mkpath(dir.filePath(QStringLiteral("folder%1").arg(i % 50)));
            QFile file(dir.filePath(relative));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(text.toUtf8());
            refs.append(VaultNoteRef{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), relative,
                                     dir.filePath(relative)});
        }
    }
    const qsizetype count = refs.size();
    if (count == 0)
        return 1;

    std::vector<double> payload, floor, linear;
    for (int run = 0; run < 5; ++run) {
        floor.push_back(millisecondsOf([&] {
            for (const VaultNoteRef& ref : refs)
                (void)SafeFileReader::readUtf8File(ref.absolutePath);
        }));
        payload.push_back(millisecondsOf([&] { (void)MirrorPush::buildPayload(refs); }));
    }
    // The naive resolution alone, once (it grows with notes x links x notes).
    linear.push_back(millisecondsOf([&] {
        qsizetype found = 0;
        for (const VaultNoteRef& ref : refs) {
            const auto text = SafeFileReader::readUtf8File(ref.absolutePath);
            if (!text)
                continue;
            for (const DocumentLink& link : Wikilinks::wikilinks(text->text)) {
                for (const VaultNoteRef& candidate : refs) {
                    if (link.target.compare(candidate.title, Qt::CaseInsensitive) == 0
                        || link.target.compare(candidate.relativePath, Qt::CaseInsensitive) == 0) {
                        ++found;
                        break;
                    }
                }
            }
        }
        (void)found;
    }));

    std::printf("mirror payload of %lld notes: %.1f ms\n", qint64(count), median(payload));
    std::printf("  reading every note (floor): %.1f ms, payload/floor = %.2fx\n", median(floor),
                median(payload) / median(floor));
    std::printf("  links by linear search alone: %.1f ms, payload/linear = %.2fx\n", linear.front(),
                median(payload) / linear.front());
    return 0;
}
