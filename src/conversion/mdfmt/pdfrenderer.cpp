#include "pdfrenderer.h"

#include "offlinetextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <algorithm>

namespace mdfmt {

namespace {

// Layout units are CSS pixels, so lengths written in px in the style sheet keep their
// usual size on paper.
constexpr int layoutResolution = 96;
constexpr qreal edgeTolerance = 2.0;

// Qt's rich text differs from a browser in a few places: it has no form controls (task
// boxes become box characters), knows <s> but not <del>, shows the final line break of
// a code block as an empty line, and the page margins already frame the body.
QString printableHtml(std::string_view html)
{
    QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
    // Qt lets a later style block add to the body's rules but not undo the centring of
    // the first one, so the override goes into the style block itself.
    const qsizetype head = text.indexOf(QLatin1String("</head>"));
    const qsizetype style = head >= 0 ? text.lastIndexOf(QLatin1String("</style>"), head) : -1;
    if (style >= 0)
        text.insert(style, QLatin1String("body { margin-left: 0; margin-right: 0; padding: 0; }\n"));
    text.replace(QLatin1String("<del>"), QLatin1String("<s>"));
    text.replace(QLatin1String("</del>"), QLatin1String("</s>"));
    text.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled checked>"),
                 QStringLiteral("\u2612 "));
    text.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled>"),
                 QStringLiteral("\u2610 "));
    text.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    return text;
}

} // namespace

bool PdfRenderer::guiAvailable()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

std::optional<std::string> PdfRenderer::render(std::string_view html, std::string_view title,
                                               const PageGeometry& geometry)
{
    QByteArray output;
    QBuffer buffer(&output);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;

    QPdfWriter writer(&buffer);
    writer.setResolution(layoutResolution);
    writer.setCreator(QStringLiteral("Quillmere"));
    writer.setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    if (!writer.setPageLayout(QPageLayout(QPageSize(geometry.paper()), QPageLayout::Portrait,
                                          geometry.marginsMillimetres(), QPageLayout::Millimeter)))
        return std::nullopt;

    const QRect pageRect = writer.pageLayout().paintRectPixels(layoutResolution);
    const QSizeF pageSize(pageRect.width(), pageRect.height());
    if (pageSize.isEmpty())
        return std::nullopt;

    OfflineTextDocument document;
    // The HTML goes in before the document has a layout, so that nothing is laid out (and
    // no image looked up) before the document has made its images safe.
    document.setOfflineHtml(printableHtml(html));
    document.setUseDesignMetrics(true);
    QFont font = document.defaultFont();
    font.setPointSizeF(11.0);
    document.setDefaultFont(font);
    // The page margins come from the page layout; the document adds none of its own.
    document.setDocumentMargin(0);
    document.documentLayout()->setPaintDevice(&writer);
    document.setPageSize(pageSize);

    const int pages = std::max(1, document.pageCount());
    QPainter painter;
    if (!painter.begin(&writer))
        return std::nullopt;
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) {
            painter.end();
            return std::nullopt;
        }
        const QRectF area(0, page * pageSize.height(), pageSize.width(), pageSize.height());
        painter.save();
        painter.translate(0, -area.top());
        painter.setClipRect(area);
        // Lines of the neighbouring pages end or start right at this page's edges; a
        // layout clip reaching the edges would draw them here too (hidden by the painter's
        // clip, but still in the page's text). The layout's clip therefore stays a little
        // inside the page; no line of this page is that thin.
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area.adjusted(0, edgeTolerance, 0, -edgeTolerance);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        return std::nullopt;
    buffer.close();
    if (output.isEmpty())
        return std::nullopt;
    return std::string(output.constData(), static_cast<std::size_t>(output.size()));
}

} // namespace mdfmt
