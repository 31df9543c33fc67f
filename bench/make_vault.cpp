// make_vault <folder> <N>: writes a vault of N Markdown notes into folder, the same
// notes for the same N on every run. Notes lie in nested folders, carry front matter
// (id, title, tags), prose, code blocks and wikilinks to other notes (by title, by
// path, in camel case, with aliases), with a few notes that many others link to.
// Needle words for the search benchmark: "zephyrquill" (rare, about 1 note in 200),
// "lantern" (common) and "übersicht" (non-ASCII).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// A small deterministic generator (splitmix64), so the vault does not depend on the
// standard library's distributions.
class Random {
public:
    explicit Random(quint64 seed)
        : m_state(seed)
    {
    }
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

const QStringList words = {
    u"the"_qs,      u"of"_qs,       u"and"_qs,      u"a"_qs,        u"to"_qs,      u"in"_qs,       u"is"_qs,
    u"garden"_qs,   u"river"_qs,    u"meeting"_qs,  u"project"_qs,  u"draft"_qs,   u"review"_qs,   u"budget"_qs,
    u"lantern"_qs,  u"harbour"_qs,  u"signal"_qs,   u"archive"_qs,  u"pattern"_qs, u"kernel"_qs,   u"window"_qs,
    u"letter"_qs,   u"morning"_qs,  u"evening"_qs,  u"quietly"_qs,  u"because"_qs, u"although"_qs, u"Übersicht"_qs,
    u"café"_qs,     u"naïve"_qs,    u"storage"_qs,  u"question"_qs, u"answer"_qs,  u"timeline"_qs, u"release"_qs,
    u"feedback"_qs, u"customer"_qs, u"research"_qs, u"chapter"_qs,  u"outline"_qs, u"summary"_qs,  u"detail"_qs,
};

QString titleOf(int index)
{
    static const QStringList subjects = {u"Garden Plan"_qs,      u"River Notes"_qs,      u"Budget Review"_qs,
                                         u"Harbour Signal"_qs,   u"Kernel Pattern"_qs,   u"Morning Letter"_qs,
                                         u"Release Timeline"_qs, u"Customer Research"_qs};
    return subjects[index % subjects.size()] + u' ' + QString::number(index);
}

QString folderOf(int index)
{
    if (index % 17 == 0)
        return QString(); // some notes at the top
    QString folder =
        u"area-%1/topic-%2"_qs.arg(index % 12, 2, 10, QChar(u'0')).arg((index / 12) % 25, 2, 10, QChar(u'0'));
    if (index % 5 == 0)
        folder += u"/archive"_qs;
    return folder;
}

QString relativePathOf(int index)
{
    const QString folder = folderOf(index);
    const QString name = u"note-%1.md"_qs.arg(index, 5, 10, QChar(u'0'));
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString camelCase(const QString& title)
{
    QString out;
    for (const QString& part : title.split(u' ', Qt::SkipEmptyParts))
        out += part;
    return out;
}

QString linkTo(Random& random, int count, int self)
{
    // A third of the links go to the ten hub notes.
    int target = random.below(3) == 0 ? random.below(qMin(10, count)) : random.below(count);
    if (target == self)
        target = (target + 1) % count;
    const QString title = titleOf(target);
    switch (random.below(5)) {
    case 0: return u"[["_qs + relativePathOf(target).chopped(3) + u"]]"_qs;
    case 1: return u"[["_qs + camelCase(title) + u"]]"_qs;
    case 2: return u"[["_qs + title + u"|see "_qs + words[random.below(words.size())] + u"]]"_qs;
    default: return u"[["_qs + title + u"]]"_qs;
    }
}

QString paragraph(Random& random, int count, int self)
{
    QString text;
    const int length = 40 + random.below(50);
    for (int w = 0; w < length; ++w) {
        if (w > 0)
            text += u' ';
        if (random.below(60) == 0)
            text += linkTo(random, count, self);
        else
            text += words[random.below(words.size())];
    }
    return text + u".\n"_qs;
}

QString noteText(int index, int count)
{
    Random random(0x51A7E5ull * quint64(index + 1));
    QString text = u"---\nid: n-%1\ntitle: %2\ntags: [%3, %4]\n---\n\n# %2\n\n"_qs.arg(index, 5, 10, QChar(u'0'))
                       .arg(titleOf(index), words[random.below(words.size())], words[random.below(words.size())]);
    const int paragraphs = 3 + random.below(5);
    for (int p = 0; p < paragraphs; ++p) {
        text += paragraph(random, count, index);
        if (p == 1 && index % 3 == 0)
            text += u"\n```python\ndef step(x):\n    return x * 2  # [[not a link in code]]\n```\n"_qs;
        text += u'\n';
    }
    text += u"Related: "_qs + linkTo(random, count, index) + u", "_qs + linkTo(random, count, index) + u'\n';
    if (index % 200 == 7)
        text += u"The zephyrquill appears here.\n"_qs;
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || count <= 0) {
        std::fprintf(stderr, "usage: make_vault <folder> <N>\n");
        return 2;
    }
    const QDir root(args[1]);
    if (!QDir().mkpath(root.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(root.path()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QString path = root.filePath(relativePathOf(i));
        if (!QDir().mkpath(path.section(u'/', 0, -2))) {
            std::fprintf(stderr, "cannot create the folder of %s\n", qPrintable(path));
            return 1;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(noteText(i, count).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%d notes in %s\n", count, qPrintable(root.path()));
    return 0;
}
