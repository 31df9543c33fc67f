#include "livestyling.h"

#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "conversion/mdfmt/hebrewface.h"
#include "editortextview.h"
#include "foundation/hexcolor.h"
#include "linespacinglayout.h"
#include "settings/appsettings.h"

bool LiveStyling::isCurrent(const EditorTextView& view) const
{
    return m_styledGeneration == view.textGeneration();
}

void LiveStyling::invalidate()
{
    m_styledGeneration = ~quint64(0);
    m_restyleAll = true;
}

void LiveStyling::restyleAll(EditorTextView& view, const AppSettings& settings, MarkdownStyler::Mode mode)
{
    const EditorTemplate& theme = settings.currentTemplate();
    const TemplateColors colors = settings.resolvedThemeColors();
    const double size = MarkdownStyler::baseFontSize(theme.id, settings.fontSize());
    const QFont font = MarkdownStyler::editorFont(theme.fonts, size);

    view.setFont(font);
    // The paragraph style: the line spacing goes below every line, as a property of
    // the layout, so that it never reaches the text or the undo history.
    if (auto* layout = qobject_cast<LineSpacingLayout*>(view.document()->documentLayout()))
        layout->setLineSpacing(LineSpacingLayout::lineSpacingFor(settings.lineSpacing(), size));
    // Every character carries its colour in its format, so the palette's text colour
    // is free to be the caret's, which QPlainTextEdit draws in that colour.
    QPalette palette = view.palette();
    const QColor background = nsColorFromHex(colors.background);
    const QColor text = nsColorFromHex(colors.text);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Text, nsColorFromHex(colors.cursor));
        palette.setColor(group, QPalette::Highlight, nsColorFromHex(colors.selection));
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    view.setPalette(palette);

    m_baseFormat = QTextCharFormat();
    m_baseFormat.setFont(font, QTextCharFormat::FontPropertiesAll);
    m_baseFormat.setForeground(text);
    m_formatSource = {colors, theme.fonts, size};
    m_formats.reset();
    m_hasFormats = true;

    m_restyleAll = true;
    restyle(view, settings, mode);
    view.viewport()->update();
}

void LiveStyling::restyle(EditorTextView& view, const AppSettings& settings, MarkdownStyler::Mode mode)
{
    if (!m_hasFormats) {
        restyleAll(view, settings, mode);
        return;
    }
    // One edit since the last styling, all of it reported: only what it touched.
    const std::optional<EditorTextMapping::Change>& edit = view.lastEditorChange();
    const bool oneEdit = !m_restyleAll && edit && m_styledGeneration + 1 == view.textGeneration();
    m_styledGeneration = view.textGeneration();
    m_restyleAll = false;
    if (!MarkdownStyler::isWithinStylingLimit(view.documentLength())) {
        m_restyler.reset();
        m_baseFormatsOnly = true;
        applyBaseFormatOnly(view, oneEdit ? edit : std::nullopt);
        return;
    }
    const bool fromBaseFormatsOnly = std::exchange(m_baseFormatsOnly, false);
    if (oneEdit)
        m_restyler.noteEdit(edit->position, edit->removed, edit->added);
    else
        m_restyler.reset();
    m_restyler.restyle(view.mapping().editorText(), mode, MarkdownRestyler::LineEnds::blockSeparator);
    applyLineFormats(view);
    if (fromBaseFormatsOnly)
        dropBaseFormatsOnly(view);
}

namespace {

// Blocks that get new formats, marked for layout a run of neighbours at a time: marked
// one by one, each would be laid out at once, also the many an opening fence restyles
// out of sight. A run of one block (what a keystroke restyles) is laid out at once and
// repaints that block alone, unless its height changed.
class FormattedBlocks {
public:
    explicit FormattedBlocks(QTextDocument* document)
        : m_document(document)
        , m_layout(qobject_cast<LineSpacingLayout*>(document->documentLayout()))
    {
    }

    // Called before new formats are laid on `block`.
    void add(const QTextBlock& block)
    {
        if (m_count > 0 && block.position() != m_end)
            flush();
        if (m_count == 0) {
            m_first = block;
            m_heightBefore = m_layout && block.layout()->lineCount() > 0
                ? std::optional<qreal>(m_layout->blockBoundingRect(block).height())
                : std::nullopt;
        }
        m_end = block.position() + block.length();
        ++m_count;
    }

    void flush()
    {
        if (m_count == 1 && m_layout)
            m_layout->relayoutFormattedBlock(m_first, m_heightBefore);
        else if (m_count > 0)
            m_document->markContentsDirty(m_first.position(), m_end - m_first.position());
        m_count = 0;
    }

private:
    QTextDocument* m_document;
    LineSpacingLayout* m_layout;
    QTextBlock m_first;
    std::optional<qreal> m_heightBefore;
    int m_end = 0;
    int m_count = 0;
};

// What decides which blocks are in sight: the scroll positions, the viewport's size,
// and the number of blocks and of lines (an edit that adds or removes either can pull
// blocks into sight from below).
std::array<qint64, 6> inSightKey(const EditorTextView& view)
{
    return {view.verticalScrollBar()->value(), view.horizontalScrollBar()->value(),
            view.viewport()->width(),          view.viewport()->height(),
            view.document()->blockCount(),     qint64(view.document()->documentLayout()->documentSize().height())};
}

} // namespace

void LiveStyling::prepareForPaint(EditorTextView& view)
{
    // Nothing new in sight since they were last laid: nothing to do.
    if (m_hasFormats && m_baseFormatsOnly && isCurrent(view) && inSightKey(view) != m_laidInSight)
        applyBaseFormatOnly(view, std::nullopt);
}

void LiveStyling::applyBaseFormatOnly(EditorTextView& view, const std::optional<EditorTextMapping::Change>& edit)
{
    // Above the styling limit: blocks keep what they had; a block whose text changed
    // length (or that is new, or whose base format is not the current one) gets the
    // base format, so every character has a colour. After an edit of a few blocks
    // those blocks are looked at; otherwise, a new text or a new look included, the
    // blocks in sight (and a few after them), without laying any out: the others when
    // they come into sight (prepareForPaint). So an edit of many lines costs no more
    // than one, and a long text opens without a layout and formats for every line.
    QTextDocument* document = view.document();
    FormattedBlocks formatted(document);
    bool heightsMayChange = false;
    // After an edit of a few blocks, those blocks (blocks it pulls into sight change
    // what is in sight, and a paint looks at them); otherwise the blocks in sight.
    QList<QTextBlock> blocks;
    if (edit) {
        const int end = document->characterCount() - 1;
        const QTextBlock last = document->findBlock(std::clamp(int(edit->position + edit->added), 0, end));
        for (QTextBlock block = document->findBlock(std::clamp(int(edit->position), 0, end));
             block.isValid() && blocks.size() <= editedBlocksLaidAtOnce; block = block.next()) {
            blocks.append(block);
            if (block == last)
                break;
        }
        if (blocks.size() > editedBlocksLaidAtOnce)
            blocks.clear();
    }
    const bool inSight = blocks.isEmpty();
    if (inSight)
        blocks = view.blocksMaybeInSight();
    for (const QTextBlock& block : blocks) {
        QTextLayout* layout = block.layout();
        const int length = block.length() - 1;
        const QList<QTextLayout::FormatRange> current = layout->formats();
        // The base format is laid as one range that runs on far past the block's end, so
        // that what typing adds to the block is covered too: an edit then leaves the
        // block as it is, and it is laid out once, by QTextDocument, not a second time
        // for new formats (for a line of a million characters each layout takes long).
        if (current.size() != 1 || current.first().start != 0 || current.first().length < length
            || current.first().format != m_baseFormat) {
            // Styles of other fonts give way: the lines may get lower, and more blocks
            // come into sight.
            if (current.size() > 1 || (!current.isEmpty() && current.first().format != m_baseFormat))
                heightsMayChange = true;
            formatted.add(block);
            layout->setFormats({QTextLayout::FormatRange{0, baseFormatReach, m_baseFormat}});
        }
    }
    formatted.flush();
    if (inSight)
        m_laidInSight = heightsMayChange ? std::array<qint64, 6>{-1, -1, -1, -1, -1, -1} : inSightKey(view);
    else if (heightsMayChange)
        m_laidInSight = {-1, -1, -1, -1, -1, -1};
}

const MarkdownStyler::FormatTable& LiveStyling::formats()
{
    if (!m_formats)
        m_formats = MarkdownStyler::formats(m_formatSource.colors, m_formatSource.fonts, m_formatSource.size);
    return *m_formats;
}

void LiveStyling::dropBaseFormatsOnly(EditorTextView& view)
{
    // Back within the styling limit: a block that got the base format alone above it
    // and has no styles now (so that the restyling left it) goes back to no formats,
    // as a text styled from the start has it.
    QTextDocument* document = view.document();
    FormattedBlocks formatted(document);
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        const QList<QTextLayout::FormatRange> formats = layout->formats();
        if (formats.size() != 1 || formats.first().length != baseFormatReach)
            continue;
        formatted.add(block);
        layout->clearFormats();
    }
    formatted.flush();
}

void LiveStyling::applyLineFormats(EditorTextView& view)
{
    const QList<StyleSpans>& lines = m_restyler.lines();
    QTextDocument* document = view.document();
    QTextBlock block = document->firstBlock();
    qsizetype blockNumber = 0;
    QList<QTextLayout::FormatRange> ranges;
    FormattedBlocks formatted(document);
    const QString hebrewFamily = mdfmt::HebrewFace::family();
    QTextCharFormat hebrewFormat;
    hebrewFormat.setFontFamilies(QStringList{hebrewFamily});
    for (const qsizetype line : m_restyler.changedLines()) {
        if (line >= lines.size())
            break;
        // Near lines by walking, far ones through the document's block index.
        if (line - blockNumber > 8) {
            block = document->findBlockByNumber(int(line));
        } else {
            while (blockNumber < line && block.isValid())
                block = block.next(), ++blockNumber;
        }
        blockNumber = line;
        if (!block.isValid())
            break;
        ranges.clear();
        ranges.append(QTextLayout::FormatRange{0, block.length() - 1, m_baseFormat});
        for (const StyleSpan& span : lines[line])
            ranges.append(QTextLayout::FormatRange{int(span.start), int(span.length), formats()[int(span.role)]});
        // Pointed Hebrew in the face that places its points, in every style (the last
        // range adds its family to those before).
        if (!hebrewFamily.isEmpty()) {
            for (const auto& [start, end] : mdfmt::HebrewFace::runs(block.text()))
                ranges.append(QTextLayout::FormatRange{int(start), int(end - start), hebrewFormat});
        }
        QTextLayout* layout = block.layout();
        if (layout->formats() == ranges)
            continue;
        formatted.add(block);
        layout->setCacheEnabled(true);
        layout->setFormats(ranges);
    }
    formatted.flush();
}
