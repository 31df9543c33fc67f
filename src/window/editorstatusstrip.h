#pragma once

#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "caretpositionbutton.h"
#include "cloud/tokentopup.h"
#include "documents/mirrorsyncsummary.h"
#include "editor/jsonlinter.h"
#include "settings/templatecolors.h"
#include "statusstripbutton.h"

class QLabel;
class QScrollArea;
class QToolButton;
class StatusIndicator;

// The status bar under the editor, one row that scrolls sideways when the window is
// narrower than it: the line-number switch, the token estimate, the caret's row and
// column (a click asks for a line to jump to), the number of links (a click lists
// them), the JSON check of a JSON document (a click on a failed check jumps to its
// line), the plain-text hint while it is shown, the PDF export while one is being made
// and the vault's name; after a spacer the monthly AI-token gauge with its top-up
// button, the template mode of the document, the last mirror's result, the repository
// folders and the current theme.
//
// The JSON element shows the checks of this window's document only: it takes the
// linter's announcements that name that document and starts from the linter's stored
// status of it whenever the document changes. Main thread only.
class EditorStatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit EditorStatusStrip(QWidget* parent = nullptr);

    void setCursor(qint64 row, qint64 column);
    void setLinkCount(qsizetype count);
    void setWordCount(qint64 words);
    void setPlainTextHintVisible(bool visible);
    // Shows that a PDF of this window's document is being made.
    void setExportingPDF(bool exporting);
    // While a long file is read for a tab on a pool thread (its tab comes once it is read).
    void setReadingDocument(bool reading);
    // The workspace's document: its mode decides the JSON element, its template data the
    // template-mode pill. None: neither shows.
    void setWorkspaceDocument(const std::optional<QUuid>& documentID, bool isJSON,
                              const std::optional<QString>& templateModeLabel);
    void setVaultName(const std::optional<QString>& name);
    void setMirrorSummary(const std::optional<MirrorSyncSummary>& summary);
    void setRepositoryLoad(qint64 loaded, qint64 total);
    void applyTheme(const TemplateColors& colors);

    // Opens the platform's top-up page, or reports why it cannot (errorAlertRequested).
    void openTokenTopUp();
    // How addresses are handed to the desktop (QDesktopServices by default); tests
    // replace it. True when the desktop took the address.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The estimate of a text's AI tokens: words * 4 / 3, rounded down.
    static qint64 tokenEstimate(qint64 words) { return words * 4 / 3; }
    // The JSON element's tooltip for a status (fixed Italian texts).
    static QString jsonLintTooltip(const JSONLinter::Status& status);
    static QString jsonSymbol(const JSONLinter::Status& status);
    // The line-number switch's colour on the theme's background: the label colour when
    // off, the accent when on, each replaced where it would not stand out.
    static QColor lineNumbersColor(const TemplateColors& colors, bool on, const QColor& systemAccent);

    QToolButton* lineNumbersButton() const { return m_lineNumbers; }
    QToolButton* tokenButton() const { return m_tokens; }
    CaretPositionButton* cursorButton() const { return m_cursor; }
    QToolButton* linksButton() const { return m_links; }
    QToolButton* jsonButton() const { return m_json; }
    StatusIndicator* plainTextHint() const { return m_plainTextHint; }
    StatusIndicator* pdfExportStatus() const { return m_pdfExport; }
    StatusIndicator* readingStatus() const { return m_reading; }
    QToolButton* vaultButton() const { return m_vault; }
    QWidget* tokenGauge() const { return m_gauge; }
    QToolButton* topUpButton() const { return m_topUp; }
    StatusIndicator* templateMode() const { return m_templateMode; }
    StatusIndicator* mirrorStatus() const { return m_mirror; }
    StatusIndicator* repositories() const { return m_repos; }
    StatusIndicator* currentTheme() const { return m_theme; }
    JSONLinter::Status jsonStatus() const { return m_jsonStatus; }
    // The elements drawn whole in the strip's width (in the row's order); the others are
    // scrolled out of sight, or not shown at all.
    QList<QWidget*> elementsInSight() const;
    // Scrolls the row by one element: the next one that reaches past the strip's right
    // edge (forward) or its left edge comes wholly into sight.
    void scrollByElement(bool forward);
    std::optional<QUuid> jsonDocumentID() const { return m_jsonDocument; }

signals:
    void jumpToLineRequested();
    void linksListRequested();
    // A click on a failed JSON check that names its line.
    void jsonJumpRequested(qint64 line);
    void errorAlertRequested(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshJSON();
    // Where the strip is narrower than its row, draws only the elements wholly in sight.
    void showWholeElements();
    // The shown elements' places in the row, in the row's order.
    QList<QRect> elementRects() const;
    void refreshQuota();
    void refreshSettings();
    void refreshGaugeColor();
    // Fixes the caret button's size to fit row and column numbers a digit longer than
    // these (at least three digits each).
    void reserveCursorWidth(qint64 row, qint64 column);
    QString cursorText(qint64 row, qint64 column);
    // Drops the caret text's format, looked up again for the current language.
    void refreshCursorLanguage();

    TemplateColors m_colors;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    StatusStripButton* m_lineNumbers = nullptr;
    StatusStripButton* m_tokens = nullptr;
    CaretPositionButton* m_cursor = nullptr;
    StatusStripButton* m_links = nullptr;
    StatusStripButton* m_json = nullptr;
    StatusIndicator* m_plainTextHint = nullptr;
    StatusIndicator* m_pdfExport = nullptr;
    StatusIndicator* m_reading = nullptr;
    StatusStripButton* m_vault = nullptr;
    QWidget* m_gauge = nullptr;
    StatusStripButton* m_gaugeLabel = nullptr;
    StatusStripButton* m_topUp = nullptr;
    StatusIndicator* m_templateMode = nullptr;
    StatusIndicator* m_mirror = nullptr;
    StatusIndicator* m_repos = nullptr;
    StatusIndicator* m_theme = nullptr;
    std::optional<QUuid> m_jsonDocument;
    bool m_isJSON = false;
    JSONLinter::Status m_jsonStatus;
    std::optional<MonthlyTokenStatus> m_quotaStatus;
    bool m_gaugeHovered = false;
    qint64 m_reposLoaded = 0;
    qint64 m_reposTotal = 0;
    qint64 m_cursorRow = 1;
    qint64 m_cursorColumn = 1;
    int m_cursorRowDigits = 0;
    int m_cursorColumnDigits = 0;
    int m_cursorTextRoom = -1; // the caret button's width fitted to the widest caret text; -1: none yet
    std::optional<std::pair<QString, QString>> m_cursorFormat; // localized, English
    // The caret's text around its two numbers, when they are plain digits in it.
    struct CaretTextPieces {
        QString before;
        QString between;
        QString after;
        bool rowFirst = true;
    };
    std::optional<CaretTextPieces> caretTextPieces() const;
    std::optional<CaretTextPieces> m_cursorPieces;
    UrlOpener m_openUrl;
};
