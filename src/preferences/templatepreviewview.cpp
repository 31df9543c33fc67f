/*
 * Shows a fixed sample text as a column of labels, each with the font and colour of its kind of
 * line. The text is split and classified by previewLines, fontFor picks the font, and rebuild
 * turns the result into a new content widget. The constructor and setTemplate both end in rebuild,
 * which always replaces the content as a whole rather than updating labels.
 */
#include "templatepreviewview.h"

#include "foundation/hexcolor.h"
#include "settings/templatefonts.h"

#include <QFontDatabase>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

TemplatePreviewView::TemplatePreviewView(const EditorTemplate& theme, const TemplateColors& colors, QWidget* parent)
    : QScrollArea(parent)
    , m_template(theme)
    , m_colors(colors)
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    rebuild();
}

void TemplatePreviewView::setTemplate(const EditorTemplate& theme, const TemplateColors& colors)
{
    // Rebuilding throws away all labels, so an unchanged theme and palette must stop here; the
    // owner may call this for changes that do not concern the preview.
    if (theme == m_template && colors == m_colors)
        return;
    m_template = theme;
    m_colors = colors;
    rebuild();
}

QList<TemplatePreviewView::PreviewLine> TemplatePreviewView::previewLines()
{
    QList<PreviewLine> lines;
    static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\x{0B}\\x{0C}]"));
    // Each break character splits on its own, so a carriage return and line feed pair yields an
    // empty piece, which is dropped like a blank line.
    for (const QString& piece : EditorTemplate::previewText().split(newline, Qt::SkipEmptyParts)) {
        // The heading test comes first, so a heading containing a backtick stays a heading. A line
        // such as \"## Title\" does not match, since its second character is no space, and becomes
        // body text.
        if (piece.startsWith(QStringLiteral("# ")))
            lines.append({piece.mid(2), PreviewLine::Kind::heading});
        else if (piece.contains(u'`'))
            lines.append({piece, PreviewLine::Kind::code});
        else
            lines.append({piece, PreviewLine::Kind::body});
    }
    return lines;
}

QFont TemplatePreviewView::fontFor(const TemplateFonts& fonts, PreviewLine::Kind kind)
{
    // Used for headings and body text only; code lines have their own list of families below.
    const QStringList fallbacks = fonts.fallbackFamilies.value_or(QStringList());
    switch (kind) {
    case PreviewLine::Kind::heading: {
        // An empty result means no font could be resolved; the system font then takes over at the
        // same size, so the layout keeps its proportions.
        if (const auto font = TemplateFonts::resolveFont(fonts.headingFont, 18, fallbacks))
            return *font;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(18);
        font.setBold(true);
        return font;
    }
    case PreviewLine::Kind::body: {
        if (const auto font = TemplateFonts::resolveFont(fonts.editorFont, 12, fallbacks))
            return *font;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(12);
        return font;
    }
    case PreviewLine::Kind::code: {
        static const QStringList codeFamilies{QStringLiteral("SF Mono"), QStringLiteral("Menlo"),
                                              QStringLiteral("Monaco"), QStringLiteral("Courier")};
        if (const auto font = TemplateFonts::resolveFont(fonts.codeFont, 10, codeFamilies))
            return *font;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(10);
        return font;
    }
    }
    return {};
}

void TemplatePreviewView::rebuild()
{
    const QColor background = colorFromHex(m_colors.background);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, background);
    content->setPalette(palette);
    // The viewport gets the same colour, so an area the content does not cover does not show the
    // window's background.
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    // The old labels are deleted with the old content when setWidget replaces it below, so their
    // pointers must not remain in the list.
    m_labels.clear();
    for (const PreviewLine& line : previewLines()) {
        auto* label = new QLabel(content);
        label->setTextFormat(Qt::PlainText);
        label->setText(line.text);
        label->setFont(fontFor(m_template.fonts, line.kind));
        QString colour;
        switch (line.kind) {
        case PreviewLine::Kind::heading: colour = m_colors.heading1; break;
        case PreviewLine::Kind::body: colour = m_colors.text; break;
        case PreviewLine::Kind::code: colour = m_colors.code; break;
        }
        // HexArgb keeps the alpha part of the colour, which the plain name would lose.
        QString style = QStringLiteral("color: %1;").arg(colorFromHex(colour).name(QColor::HexArgb));
        if (line.kind == PreviewLine::Kind::code) {
            style += QStringLiteral(" background: %1; padding: 4px 6px; border-radius: 4px;")
                         .arg(colorFromHex(m_colors.codeBackground).name(QColor::HexArgb));
            // Keeps the label from growing past its text, so the code background hugs the line.
            label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        }
        label->setStyleSheet(style);
        layout->addWidget(label, 0, Qt::AlignLeft);
        m_labels.append(label);
    }
    layout->addStretch(1);
    // The scroll area takes ownership of the parentless content here and deletes the previous one.
    setWidget(content);
}
