#include "exportsource.h"

#include "conversion/mdfmt/htmlrenderer.h"
#include "documents/frontmatter.h"
#include "documents/frontmatterscalar.h"

namespace {

// A property value as written, without one pair of matching quotes around it: a title
// holding a colon has to be quoted in the front matter. A value that is one quoted
// scalar reads as YAML reads it ('' and escapes resolved, a comment after it left out).
QString unquoted(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (const FrontmatterScalar::Reading reading = FrontmatterScalar::read(trimmed);
        reading.quoting != FrontmatterScalar::Quoting::plain)
        return reading.value.trimmed();
    if (trimmed.size() >= 2 && (trimmed.front() == u'"' || trimmed.front() == u'\'')
        && trimmed.back() == trimmed.front())
        return trimmed.sliced(1, trimmed.size() - 2).trimmed();
    return trimmed;
}

// A note's own title heading is its first level-1 heading; a section heading titles a
// section, not the note.
QString firstTitleHeading(const QString& markdown)
{
    const QByteArray bytes = markdown.toUtf8();
    return QString::fromStdString(
               mdfmt::HtmlRenderer::firstHeading(std::string_view(bytes.constData(), std::size_t(bytes.size())), 1))
        .trimmed();
}

} // namespace

ExportSource ExportSource::fromDocument(const QString& content, const QString& fallbackTitle)
{
    ExportSource source;
    source.m_body = Frontmatter::withoutByteOrderMark(Frontmatter::removeFrontmatter(content)).toString();
    source.m_title = unquoted(Frontmatter::namedValue(content, QStringLiteral("title")));
    if (source.m_title.isEmpty())
        source.m_title = firstTitleHeading(source.m_body);
    if (source.m_title.isEmpty())
        source.m_title = fallbackTitle.trimmed();
    return source;
}
