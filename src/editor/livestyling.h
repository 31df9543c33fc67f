#pragma once

#include <QString>
#include <QTextCharFormat>
#include <array>
#include <limits>
#include <optional>

#include "editortextmapping.h"
#include "markdownrestyler.h"
#include "markdownstyler.h"

class AppSettings;
class EditorTextView;

// The live styling of one editor pane: the character formats of MarkdownStyler laid
// on the text view's blocks (never into the text or its undo history), with the font
// and colours of the current theme.
//
// After one edit of the text since the last styling, only the blocks whose styling
// that edit changed are laid again (MarkdownRestyler); otherwise every block. Above the
// styling limit blocks keep what they had, and a block whose formats no longer cover
// it (a new one, or one styled before the text grew past the limit) gets the base format
// when it is in sight, in a range that also covers what later edits add to it, so that
// typing in it lays no formats again.
// The pane's coordinator owns it; the pane decides when the look of the text changed
// (its style signature) and asks for a whole restyle. Main thread only.
class LiveStyling {
public:
    // The style signature the look was last built for; none before the first.
    const std::optional<QString>& lastStyleSignature() const { return m_lastStyleSignature; }
    void setLastStyleSignature(const QString& signature) { m_lastStyleSignature = signature; }

    // Whether the view's text is styled as it is now.
    bool isCurrent(const EditorTextView& view) const;
    // The next styling lays every block (a new text view).
    void invalidate();

    // Sets the view's font and colours from the settings, then lays the styling of the
    // whole text.
    void restyleAll(EditorTextView& view, const AppSettings& settings, MarkdownStyler::Mode mode);
    // Lays the styling after the text changed: after one edit only the blocks it
    // touched, otherwise every block. The first styling of a view is restyleAll().
    void restyle(EditorTextView& view, const AppSettings& settings, MarkdownStyler::Mode mode);

    // Before the view paints: above the styling limit, the blocks in sight that lack
    // the base format get it (blocks out of sight get it when they come into sight).
    void prepareForPaint(EditorTextView& view);

private:
    // After an edit of more blocks than this, the blocks in sight are looked at instead.
    static constexpr int editedBlocksLaidAtOnce = 16;
    // The length of the base format's range above the styling limit: past the end of
    // any block a note can hold, and far from overflowing QTextDocument's int positions.
    static constexpr int baseFormatReach = std::numeric_limits<int>::max() / 2;
    void applyBaseFormatOnly(EditorTextView& view, const std::optional<EditorTextMapping::Change>& edit);
    void applyLineFormats(EditorTextView& view);
    void dropBaseFormatsOnly(EditorTextView& view);

    // The formats of the marks, made when a line first has a mark to show: an empty
    // editor (the start's) never needs them, and making them loads the heading and code
    // fonts.
    const MarkdownStyler::FormatTable& formats();

    std::optional<QString> m_lastStyleSignature;
    MarkdownRestyler m_restyler;
    struct FormatSource {
        TemplateColors colors;
        TemplateFonts fonts;
        double size = 0;
    };
    FormatSource m_formatSource;
    std::optional<MarkdownStyler::FormatTable> m_formats;
    QTextCharFormat m_baseFormat;
    bool m_hasFormats = false;
    // The text was above the styling limit at the last styling.
    bool m_baseFormatsOnly = false;
    // What decided the blocks in sight when the base formats were last laid on them.
    std::array<qint64, 6> m_laidInSight{};
    quint64 m_styledGeneration = ~quint64(0);
    // The next styling lays every block: the text view, its whole text or the formats
    // changed since the last one.
    bool m_restyleAll = true;
};
