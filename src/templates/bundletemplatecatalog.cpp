/*
 * Holds the fixed table of built-in Markdown templates and turns a row of it into text. load()
 * tries the row's file name under the search roots and reads the first usable file as strict
 * UTF-8. splitLines() cuts such a text up; from the lines parseFrontMatter() gathers keys and
 * values, while makeDocumentContent() joins them again without the type line. Both use the same
 * line limit and fence test, so they agree on where the front matter ends. The replaced search
 * roots are the only state here that can change between calls.
 */
#include "bundletemplatecatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "foundation/textrules.h"
#include "templateslog.h"

namespace {

// More lines than this after the opening fence are never looked at.
constexpr qsizetype maxFrontMatterLines = 40;
// A template is a page of Markdown; a file far beyond that is no template.
constexpr qint64 maxTemplateBytes = 4 * 1024 * 1024;

// An empty list means no replacement, which is why setSearchRoots() restores the defaults with
// one. The reference lets that function write the list that searchRoots() reads.
QStringList& overriddenRoots()
{
    static QStringList roots;
    return roots;
}

// The five arguments are positional and of one type, so a swapped pair still compiles. fromLatin1
// takes the bytes one by one, so keep the literals ASCII.
BundleTemplate row(const char* id, const char* templateID, const char* runtimeID, const char* language,
                   const char* fileName)
{
    return {QString::fromLatin1(id), QString::fromLatin1(templateID), QString::fromLatin1(runtimeID),
            QString::fromLatin1(language), QString::fromLatin1(fileName)};
}

// The text of a regular file that is valid UTF-8, or nothing.
std::optional<QString> readUtf8(const QString& path)
{
    const QFileInfo info(path);
    // isFile() follows a symbolic link and is true for one that leads to a file, hence the
    // separate link test that comes next.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    // Compiled-in resources are no symbolic links; on disk only regular files are read.
    if (!path.startsWith(QLatin1Char(':')) && info.isSymLink())
        return std::nullopt;
    // Checked before opening, so that an oversized file costs no read.
    if (info.size() > maxTemplateBytes) {
        qCWarning(lcTemplates) << "template file too large, passed over:" << path << info.size();
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcTemplates) << "cannot read template file" << path << file.errorString();
        return std::nullopt;
    }
    // Asks for one byte more than allowed: a file that has grown since the size check yields
    // 4194305 bytes and is refused, instead of being cut off unnoticed at 4194304.
    const QByteArray bytes = file.read(maxTemplateBytes + 1);
    if (bytes.size() > maxTemplateBytes)
        return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end of the data count as an error;
    // otherwise the decoder would hold it back and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and the conversion runs when it is assigned to the QString.
    // hasError() can therefore be asked only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        qCWarning(lcTemplates) << "template file is not valid UTF-8, passed over:" << path;
        return std::nullopt;
    }
    return text;
}

// Blanks around the dashes do not matter, so " --- " is a fence, but "----" is not.
bool isFence(QStringView line)
{
    return TextRules::trimmedWhitespaceAndNewlines(line) == u"---";
}

// The key of a line for the "type" rule: the text before the first colon (the whole
// line without one), trimmed of blanks, lower-cased.
QString lineKey(const QString& line)
{
    // "  Type : memo" gives "type", and so does a bare "Type" without a colon.
    // makeDocumentContent() thus drops a colonless type line too, although parseFrontMatter()
    // reads no pair from it.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return TextRules::trimmedWhitespace(colon < 0 ? QStringView(line) : QStringView(line).left(colon)).toLower();
}

} // namespace

namespace BundleTemplateCatalog {

const QList<BundleTemplate>& templates()
{
    // Built once, on the first call. The order matters to callers: the gallery model preselects
    // the first row that passes its filters. A German row normally has its own template id but
    // shares the runtime id of the English one, as "recipe-starter-de" does with "recipe-starter".
    static const QList<BundleTemplate> rows{
        row("screenplay-starter", "screenplay-starter", "screenplay-starter", "en", "screenplay-starter"),
        row("screenplay-starter-de", "screenplay-starter-de", "screenplay-starter", "de", "screenplay-starter-de"),
        row("recipe-starter", "recipe-starter", "recipe-starter", "en", "recipe-starter"),
        row("recipe-starter-de", "recipe-starter-de", "recipe-starter", "de", "recipe-starter-de"),
        row("business-model-canvas", "business-model-canvas", "business-model-canvas", "en", "business-model-canvas"),
        row("business-model-canvas-de", "business-model-canvas-de", "business-model-canvas", "de",
            "business-model-canvas-de"),
        row("marketing-funnel", "marketing-funnel", "marketing-funnel", "en", "marketing-funnel"),
        row("marketing-funnel-de", "marketing-funnel-de", "marketing-funnel", "de", "marketing-funnel-de"),
        row("saas-concept", "saas-concept", "saas-concept", "en", "saas-concept"),
        row("saas-concept-de", "saas-concept-de", "saas-concept", "de", "saas-concept-de"),
        row("customer-onboarding-agenda", "customer-onboarding-agenda", "customer-onboarding-agenda", "en",
            "customer-onboarding-agenda"),
        row("customer-onboarding-agenda-de", "customer-onboarding-agenda-de", "customer-onboarding-agenda", "de",
            "customer-onboarding-agenda-de"),
        row("ai-agent-briefing", "ai-agent-briefing", "ai-agent-briefing", "en", "ai-agent-briefing"),
        row("ai-agent-briefing-de", "ai-agent-briefing-de", "ai-agent-briefing", "de", "ai-agent-briefing-de"),
        row("network-inventory", "network-inventory", "network-inventory", "en", "network-inventory"),
        row("network-inventory-de", "network-inventory-de", "network-inventory", "de", "network-inventory-de"),
        row("podcast-episode", "podcast-episode", "podcast-episode", "en", "podcast-episode"),
        row("podcast-episode-de", "podcast-episode-de", "podcast-episode", "de", "podcast-episode-de"),
        row("investor-pitch-deck", "investor-pitch-deck", "investor-pitch-deck", "en", "investor-pitch-deck"),
        row("investor-pitch-deck-de", "investor-pitch-deck-de", "investor-pitch-deck", "de", "investor-pitch-deck-de"),
        row("landing-page-copy", "landing-page-copy", "landing-page-copy", "en", "landing-page-copy"),
        row("landing-page-copy-de", "landing-page-copy-de", "landing-page-copy", "de", "landing-page-copy-de"),
        // Both legal-contract rows belong to the German contract family and bind to it.
        row("legal-contract", "legal-contract-de", "legal-contract-de", "en", "legal-contract"),
        row("legal-contract-de", "legal-contract-de", "legal-contract-de", "de", "legal-contract-de"),
        row("research-paper", "research-paper", "research-paper", "en", "research-paper"),
        row("research-paper-de", "research-paper-de", "research-paper", "de", "research-paper-de"),
    };
    return rows;
}

std::optional<BundleTemplate> byID(const QString& id)
{
    // The ids must stay unique, as the first match wins. The row is returned as a copy.
    for (const BundleTemplate& t : templates())
        if (t.id == id)
            return t;
    return std::nullopt;
}

QStringList searchRoots()
{
    if (!overriddenRoots().isEmpty())
        return overriddenRoots();
    // ":" is the root of Qt's resource system, so load() builds paths such as
    // ":/Templates/recipe-starter.md" from it.
    QStringList roots{QStringLiteral(":")};
    // applicationDirPath() needs an application object; without one the resources are the only
    // root. A program in /opt/app/bin gets /opt/app/share/quillmere.
    if (QCoreApplication::instance())
        roots.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmere")));
    return roots;
}

void setSearchRoots(const QStringList& roots)
{
    overriddenRoots() = roots;
}

std::optional<QString> load(const BundleTemplate& row)
{
    const QString name = row.fileName + QStringLiteral(".md");
    // A file name that could leave its folder is never looked up.
    if (row.fileName.isEmpty() || row.fileName.contains(QLatin1Char('/')) || row.fileName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // With the default roots up to four paths are tried. A candidate that is missing, too large or
    // not UTF-8 does not end the search. The test is on the optional, not on the text, so an empty
    // file counts as found and gives an empty string.
    for (const QString& root : searchRoots()) {
        for (const QString& path : {root + QStringLiteral("/Templates/") + name, root + QLatin1Char('/') + name}) {
            if (auto text = readUtf8(path))
                return text;
        }
    }
    return std::nullopt;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!TextRules::isLineBreak(c.unicode()))
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair. In "a\r\nb" the CR at index 1 ends "a", i moves on to
        // 2 and start becomes 3, so "b" follows with no empty line between.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Runs even when nothing is left, so the list is never empty and callers may use constFirst()
    // unchecked. "a\n" gives "a" and an empty line, which keeps the final break when the lines are
    // joined again.
    lines.append(text.mid(start));
    return lines;
}

QHash<QString, QString> parseFrontMatter(const QString& text)
{
    QHash<QString, QString> pairs;
    const QStringList lines = splitLines(text);
    if (!isFence(lines.constFirst()))
        return pairs;
    // Index 0 is the opening fence, so index 40 is the fortieth line after it. In a text of three
    // lines last is 2. Without a closing fence, the lines up to last are still read as pairs.
    const qsizetype last = std::min<qsizetype>(lines.size() - 1, maxFrontMatterLines);
    for (qsizetype i = 1; i <= last; ++i) {
        const QString& line = lines.at(i);
        if (isFence(line))
            break;
        // The first colon splits the line, so "title: Plan: A" gives the value "Plan: A".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = TextRules::trimmedWhitespaceAndNewlines(QStringView(line).left(colon)).toLower();
        const QString value = TextRules::trimmedWhitespaceAndNewlines(QStringView(line).mid(colon + 1));
        if (!key.isEmpty() && !value.isEmpty())
            pairs.insert(key, value);
    }
    return pairs;
}

std::optional<QString> makeDocumentContent(const BundleTemplate& row)
{
    const std::optional<QString> text = load(row);
    if (!text)
        return std::nullopt;
    const QStringList lines = splitLines(*text);
    // The front matter's lines, as parseFrontMatter reads them: only there does "type"
    // mark the file as a template definition; the body is the user's text.
    qsizetype frontMatterEnd = 0; // index past the last front-matter line
    // Without an opening fence frontMatterEnd stays 0 and the loop below drops nothing.
    if (isFence(lines.constFirst())) {
        const qsizetype last = std::min<qsizetype>(lines.size() - 1, maxFrontMatterLines);
        // Holds when no closing fence turns up within the limit; otherwise the loop replaces it
        // with the index of that fence.
        frontMatterEnd = last + 1;
        for (qsizetype i = 1; i <= last; ++i)
            if (isFence(lines.at(i))) {
                frontMatterEnd = i;
                break;
            }
    }
    QStringList kept;
    kept.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // For the lines "---", "title: X", "type: t", "---", "type: y" frontMatterEnd is 3: index
        // 2 is dropped, while index 4 and both fences stay.
        if (i > 0 && i < frontMatterEnd && lineKey(lines.at(i)) == u"type")
            continue;
        kept.append(lines.at(i));
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace BundleTemplateCatalog
