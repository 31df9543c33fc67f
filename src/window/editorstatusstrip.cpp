/*
 * Builds the status row with its buttons and indicators and keeps them current. Values arrive
 * through setters and through signals of the settings, the platform connection, the repositories
 * and the JSON linter; several are kept in members so that a change of theme, language or font can
 * redraw them. The caret text has a path of its own, with a cached format and a reserved width,
 * because it changes with every key. When the row is wider than the strip, a mask hides elements
 * that are cut off, and the event filter turns the wheel into steps from element to element.
 */
#include "editorstatusstrip.h"

#include "caretpositionbutton.h"
#include "delayedtooltip.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "repositories/repositoryservice.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "statusindicator.h"
#include "statusstripbutton.h"
#include "toolbariconbutton.h"
#include "windowlog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>

namespace {

// State colours that stay the same under every theme; the text colours come from the theme
// instead.
const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);
const QColor red(255, 59, 48);
const QColor grey(142, 142, 147);
const QColor blue(0, 122, 255);

QColor repositoryColor(qint64 loaded, qint64 total)
{
    return RepositoryService::statusColor(loaded, total);
}

// The colour of the row's button labels and symbols: the theme's text at half strength.
QColor mutedText(const TemplateColors& colors)
{
    QColor muted = colorFromHex(colors.text);
    muted.setAlphaF(0.5);
    return muted;
}

} // namespace

// The elements are created first, then connected, then given their first values, since the setters
// called at the end use the widgets straight away. Web pages are opened through a stored function,
// which by default is the desktop's own handler.
EditorStatusStrip::EditorStatusStrip(QWidget* parent)
    : QWidget(parent)
    , m_colors(AppSettings::shared().resolvedThemeColors())
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("statusBar"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still in use: the horizontal one holds the scroll position that
    // showWholeElements and scrollByElement read and set.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to the strip when there is room. Its layout's minimum-size constraint
    // keeps it from being squeezed below its contents, so a narrow strip gets a scroll range
    // instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    m_row = new QWidget(m_scroll);
    m_row->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(16);
    row->setSizeConstraint(QLayout::SetMinimumSize);
    QFont small = font();
    small.setPixelSize(11);
    // Styles a button and appends it to the row at once, so the order of the calls is the order on
    // screen. The caret button is passed in because it has a class of its own; the others are
    // created here.
    const auto button = [&](const char* name, const QString& tipText, StatusStripButton* b = nullptr) {
        if (!b)
            b = new StatusStripButton(m_row);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(11, 11));
        b->setFont(small);
        b->setFocusPolicy(Qt::NoFocus);
        DelayedTooltip::tip(b, tipText);
        row->addWidget(b);
        return b;
    };
    m_lineNumbers = button("lineNumbersButton", L10n::f(QStringLiteral("views.contentview.toggle_line_numbers")));
    m_lineNumbers->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The click changes only the setting. The button's symbol follows through refreshSettings,
    // which listens to the settings' change signal.
    connect(m_lineNumbers, &QToolButton::clicked, this, [] {
        AppSettings& settings = AppSettings::shared();
        settings.setShowLineNumbers(!settings.showLineNumbers());
        settings.saveSettings();
    });
    m_tokens = button("tokenButton", L10n::f(QStringLiteral("statusbar.help.token_count")));
    m_cursor = new CaretPositionButton(m_row);
    button("cursorButton", L10n::f(QStringLiteral("views.contentview.jump_to_line_help")), m_cursor);
    m_links = button("linksButton", L10n::f(QStringLiteral("views.contentview.show_links_help")));
    m_json = button("jsonButton", jsonLintTooltip(m_jsonStatus));
    m_json->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hidden until setWorkspaceDocument reports a JSON document.
    m_json->hide();
    m_plainTextHint = new StatusIndicator(L10n::f(QStringLiteral("views.contentview.plain_text_mode_hint")), orange,
                                          palette().color(QPalette::WindowText), true, m_row);
    m_plainTextHint->hide();
    row->addWidget(m_plainTextHint);
    m_pdfExport = new StatusIndicator(L10n::f(QStringLiteral("views.contentview.exporting_pdf")), red,
                                      colorFromHex(m_colors.text), true, m_row);
    m_pdfExport->setObjectName(QStringLiteral("pdfExportStatus"));
    m_pdfExport->hide();
    row->addWidget(m_pdfExport);
    m_reading = new StatusIndicator(L10n::f(QStringLiteral("views.contentview.reading_document")), orange,
                                    colorFromHex(m_colors.text), true, m_row);
    m_reading->setObjectName(QStringLiteral("readingDocumentStatus"));
    m_reading->hide();
    row->addWidget(m_reading);
    m_vault = button("vaultButton", L10n::f(QStringLiteral("statusbar.help.active_vault")));
    m_vault->hide();
    // The stretch takes up the spare width, which pushes the elements added after it to the far
    // end.
    row->addStretch(1);

    // Label and top-up button share one container, so they are shown, hidden and hovered as a
    // unit.
    m_gauge = new QWidget(m_row);
    m_gauge->setObjectName(QStringLiteral("tokenGauge"));
    auto* gaugeRow = new QHBoxLayout(m_gauge);
    gaugeRow->setContentsMargins(0, 0, 0, 0);
    gaugeRow->setSpacing(6);
    m_gaugeLabel = new StatusStripButton(m_gauge);
    m_gaugeLabel->setAutoRaise(true);
    m_gaugeLabel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_gaugeLabel->setIconSize(QSize(11, 11));
    m_gaugeLabel->setFont(small);
    m_gaugeLabel->setFocusPolicy(Qt::NoFocus);
    gaugeRow->addWidget(m_gaugeLabel);
    m_topUp = new StatusStripButton(m_gauge);
    m_topUp->setObjectName(QStringLiteral("topUpButton"));
    m_topUp->setAutoRaise(true);
    m_topUp->setIconSize(QSize(11, 11));
    m_topUp->setFocusPolicy(Qt::NoFocus);
    gaugeRow->addWidget(m_topUp);
    connect(m_topUp, &QToolButton::clicked, this, &EditorStatusStrip::openTokenTopUp);
    // Enter and Leave are watched on the container: moving from the label to the button inside it
    // does not count as leaving, so the hover colour does not flicker.
    m_gauge->installEventFilter(this);
    m_gauge->hide();
    row->addWidget(m_gauge);

    const QColor text = colorFromHex(m_colors.text);
    const auto pill = [&](const QColor& color, const QString& tipKey) {
        auto* p = new StatusIndicator(QString(), color, text, true, m_row);
        DelayedTooltip::tip(p, L10n::f(tipKey));
        row->addWidget(p);
        return p;
    };
    m_templateMode = pill(blue, QStringLiteral("statusbar.help.template_mode"));
    m_templateMode->hide();
    m_mirror = pill(green, QStringLiteral("statusbar.help.mirror_status"));
    m_mirror->hide();
    m_repos = pill(grey, QStringLiteral("statusbar.help.repos"));
    m_theme = pill(colorFromHex(m_colors.accent), QStringLiteral("statusbar.help.current_template"));
    m_scroll->setWidget(m_row);

    connect(m_cursor, &QToolButton::clicked, this, &EditorStatusStrip::jumpToLineRequested);
    connect(m_links, &QToolButton::clicked, this, &EditorStatusStrip::linksListRequested);
    // A click does something only for an invalid result that names a line; in the other states
    // there is nowhere to jump.
    connect(m_json, &QToolButton::clicked, this, [this] {
        if (m_jsonStatus.kind == JSONLinter::Status::Kind::invalid && m_jsonStatus.line)
            emit jsonJumpRequested(*m_jsonStatus.line);
    });
    // Another interface language: the caret's, the repositories' and the JSON check's
    // texts in it.
    CommandBus::shared().observe(QString::fromLatin1(L10n::overrideDidChange), this,
                                 [this](const CommandNotification&) {
                                     refreshCursorLanguage();
                                     setRepositoryLoad(m_reposLoaded, m_reposTotal);
                                     refreshJSON();
                                 });
    // Only the checks of this window's document.
    CommandBus::shared().observe(JSONLinter::statusChangedNotification, this, [this](const CommandNotification& n) {
        // A notification without an id is ignored, and so is any notification while the strip has
        // no document.
        const QVariant id = n.userInfo.value(QStringLiteral("documentID"));
        if (!m_jsonDocument || !id.isValid() || id.value<QUuid>() != *m_jsonDocument)
            return;
        m_jsonStatus = n.userInfo.value(QStringLiteral("status")).value<JSONLinter::Status>();
        refreshJSON();
    });
    PlatformConnection& connection = PlatformConnection::shared();
    connect(&connection, &PlatformConnection::quotaChanged, this, &EditorStatusStrip::refreshQuota);
    connect(&connection, &PlatformConnection::userChanged, this, &EditorStatusStrip::refreshQuota);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &EditorStatusStrip::refreshSettings);

    // The theme first: the caret button's room is measured with its icon.
    applyTheme(m_colors);
    setCursor(1, 1);
    setLinkCount(0);
    setWordCount(0);
    // The repository browser's folder counters, in every window.
    RepositoryService& repositories = RepositoryService::shared();
    setRepositoryLoad(repositories.loadedFolderCount(), repositories.totalFolderCount());
    connect(&repositories, &RepositoryService::countsChanged, this, [this, &repositories] {
        setRepositoryLoad(repositories.loadedFolderCount(), repositories.totalFolderCount());
    });
    refreshQuota();
    // Measured after the first values are in place. The scroll area would otherwise pick a height
    // of its own rather than the row's.
    m_scroll->setFixedHeight(m_row->sizeHint().height());

    // Narrower than its row, the strip shows whole elements only, and the wheel moves it
    // sideways element by element.
    m_row->installEventFilter(this);
    // The stretch has no widget and is passed over. The gauge already has this filter; Qt moves a
    // filter that is installed again instead of calling it twice.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* element = row->itemAt(i)->widget())
            element->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EditorStatusStrip::showWholeElements);
}

namespace {

// The sign is not counted, and 0 has one digit: the loop divides by ten while the number is at
// least 10, so 1234 gives 4.
int digitCount(qint64 number)
{
    int digits = 1;
    for (number = std::abs(number); number >= 10; number /= 10)
        ++digits;
    return digits;
}

// A number of `digits` digits, each the widest digit of `metrics`.
qint64 widestNumber(const QFontMetrics& metrics, int digits)
{
    // The search covers 9 down to 1 and leaves out 0, because a number made of zeros would print
    // as a single digit. If 4 is the widest digit, three digits give 444.
    int widest = 9;
    for (int d = 8; d >= 1; --d)
        if (metrics.horizontalAdvance(QChar(u'0' + d)) > metrics.horizontalAdvance(QChar(u'0' + widest)))
            widest = d;
    qint64 number = 0;
    // Capped at 18 digits, since a number of 19 nines would overflow a qint64.
    for (int i = 0; i < std::min(digits, 18); ++i)
        number = number * 10 + widest;
    return number;
}

// Room for a digit more than the number has, and at least three: typing along a line or
// down a note outgrows it only now and then.
int reservedDigits(qint64 number)
{
    // Examples: 7 reserves 3 digits, 250 reserves 4 and 12345 reserves 6.
    return std::max(3, digitCount(number) + 1);
}

} // namespace

QString EditorStatusStrip::cursorText(qint64 row, qint64 column)
{
    // The caret's text is made with every key: its format is looked up once per language
    // (a lookup reads the override and the desktop's languages).
    if (!m_cursorFormat) {
        // The English format goes along as the fallback for formatWithFallback. Without an English
        // table or entry the key itself serves, as it is a complete format too.
        const QString key = QStringLiteral("Row: %lld | Col: %lld");
        const QHash<QString, QString>* english = L10n::table(QStringLiteral("en"));
        m_cursorFormat = std::pair{L10n::f(key), english ? english->value(key, key) : key};
        // Must follow the line above, because caretTextPieces reads the format just stored.
        m_cursorPieces = caretTextPieces();
    }
    // Most formats put the two numbers as plain digits between fixed texts: those are
    // joined without formatting.
    if (m_cursorPieces) {
        // A translation may put the column before the row, so rowFirst decides which number goes
        // first. With the pieces "Row: ", " | Col: " and an empty end, row 12 and column 5 give
        // "Row: 12 | Col: 5".
        const auto& [before, between, after, rowFirst] = *m_cursorPieces;
        const QString first = QString::number(rowFirst ? row : column);
        const QString second = QString::number(rowFirst ? column : row);
        QString text;
        // The exact length is reserved, so the appends below need no further allocation.
        text.reserve(before.size() + first.size() + between.size() + second.size() + after.size());
        text.append(before).append(first).append(between).append(second).append(after);
        return text;
    }
    // Formats that could not be split take this slower route, which formats the whole text for
    // each caret move.
    return L10n::formatWithFallback(m_cursorFormat->first, m_cursorFormat->second, {row, column}, QLocale::system());
}

std::optional<EditorStatusStrip::CaretTextPieces> EditorStatusStrip::caretTextPieces() const
{
    // Only a format whose two conversions are a bare %lld (or %1$lld, %2$lld) shows its
    // numbers as plain digits, whatever their size; it is formatted once with two
    // numbers that cannot be mistaken for its own text, which are then found in it.
    const QString& format = m_cursorFormat->first;
    // Looked for by hand: a pattern would be compiled while the window is built.
    const auto bareConversionAt = [&format](qsizetype at) {
        // An optional position such as "1$" is stepped over before looking for "lld". "%lld" and
        // "%2$lld" pass; "%5lld" and "%%" do not, as a width or an escaped sign needs the real
        // formatter.
        QStringView rest = QStringView(format).mid(at + 1);
        if (rest.size() >= 2 && (rest[0] == u'1' || rest[0] == u'2') && rest[1] == u'$')
            rest = rest.mid(2);
        return rest.startsWith(u"lld");
    };
    int conversions = 0;
    for (qsizetype at = format.indexOf(u'%'); at >= 0; at = format.indexOf(u'%', at + 1)) {
        // A third percent sign, or one that starts anything else, ends the attempt and leaves
        // cursorText on its full formatting.
        if (++conversions > 2 || !bareConversionAt(at))
            return std::nullopt;
    }
    if (conversions != 2)
        return std::nullopt;
    constexpr qint64 rowMark = 7130492856301;
    constexpr qint64 columnMark = 8241503967412;
    const QString sample =
        L10n::formatWithFallback(format, m_cursorFormat->second, {rowMark, columnMark}, QLocale::system());
    const QString rowText = QString::number(rowMark);
    const QString columnText = QString::number(columnMark);
    // Each mark must appear exactly once as plain digits. If the formatter grouped the digits or
    // wrote them in another script, the mark is not found and the format is not split.
    if (sample.count(rowText) != 1 || sample.count(columnText) != 1)
        return std::nullopt;
    const qsizetype rowAt = sample.indexOf(rowText);
    const qsizetype columnAt = sample.indexOf(columnText);
    // The order is read from the finished sample, so it holds for plain and for numbered
    // conversions alike.
    const bool rowFirst = rowAt < columnAt;
    const qsizetype firstAt = std::min(rowAt, columnAt);
    const qsizetype secondAt = std::max(rowAt, columnAt);
    const qsizetype width = rowText.size(); // both marks have as many digits
    // With "Row: %lld | Col: %lld" the marks start at 5 and 26 and are 13 wide. The pieces are
    // then the first 5 characters, the 26 - 5 - 13 = 8 characters of " | Col: ", and the empty
    // rest.
    return CaretTextPieces{sample.left(firstAt), sample.mid(firstAt + width, secondAt - firstAt - width),
                           sample.mid(secondAt + width), rowFirst};
}

void EditorStatusStrip::setCursor(qint64 row, qint64 column)
{
    // Kept so that a change of language or font can rebuild and measure the text without a new
    // caret report.
    m_cursorRow = row;
    m_cursorColumn = column;
    const QString text = cursorText(row, column);
    // A reserve two digits wider than these numbers would take (another note's) is given back.
    const bool tooWide =
        reservedDigits(row) + 2 <= m_cursorRowDigits || reservedDigits(column) + 2 <= m_cursorColumnDigits;
    // The room was measured with the widest digit in every place: numbers of no more
    // digits fit without measuring the text with every key.
    const bool tooNarrow =
        digitCount(row) > m_cursorRowDigits || digitCount(column) > m_cursorColumnDigits || m_cursorTextRoom < 0;
    // The margin of two digits stops the width from jumping back and forth. A reserve of 6 from
    // row 12345 is given back at row 20, which needs 3, as 3 + 2 is not above 6; a reserve of 4
    // from row 250 is kept. A negative text room also forces a measurement.
    if (tooNarrow || tooWide)
        reserveCursorWidth(row, column);
    // Within its fixed size a new text repaints the button alone: the row is not laid
    // out again with every key.
    m_cursor->setText(text);
}

// Row and column get separate reserves, since a long note with short lines needs room for one and
// not for the other. The text is built by cursorText, so the words of the current language are
// measured along with the digits.
void EditorStatusStrip::reserveCursorWidth(qint64 row, qint64 column)
{
    m_cursorRowDigits = reservedDigits(row);
    m_cursorColumnDigits = reservedDigits(column);
    const QFontMetrics metrics = m_cursor->fontMetrics();
    const QString widest =
        cursorText(widestNumber(metrics, m_cursorRowDigits), widestNumber(metrics, m_cursorColumnDigits));
    const QSize room = m_cursor->sizeHintFor(widest);
    m_cursorTextRoom = room.width();
    // The fixed size is what lets setCursor change the text without a new layout; it is set here
    // and not with each caret move.
    m_cursor->setFixedSize(room);
}

void EditorStatusStrip::setLinkCount(qsizetype count)
{
    m_links->setText(L10n::f(QStringLiteral("%lld"), {qint64(count)}));
}

void EditorStatusStrip::setWordCount(qint64 words)
{
    // The button shows a token estimate derived from the words, not the word count itself.
    m_tokens->setText(L10n::f(QStringLiteral("%lld"), {tokenEstimate(words)}));
}

void EditorStatusStrip::setPlainTextHintVisible(bool visible)
{
    m_plainTextHint->setVisible(visible);
}

void EditorStatusStrip::setExportingPDF(bool exporting)
{
    // The label is looked up again at each showing, so a language chosen since the strip was built
    // takes effect.
    if (exporting)
        m_pdfExport->setLabel(L10n::f(QStringLiteral("views.contentview.exporting_pdf")));
    m_pdfExport->setVisible(exporting);
}

void EditorStatusStrip::setReadingDocument(bool reading)
{
    // Looked up anew for the same reason as the export label.
    if (reading)
        m_reading->setLabel(L10n::f(QStringLiteral("views.contentview.reading_document")));
    m_reading->setVisible(reading);
}

void EditorStatusStrip::setWorkspaceDocument(const std::optional<QUuid>& documentID, bool isJSON,
                                             const std::optional<QString>& templateModeLabel)
{
    // A new document starts from what the linter knows of it, never from another
    // document's result.
    m_jsonDocument = documentID;
    // Without a document id the content does not count as JSON, since results are looked up and
    // matched by id.
    m_isJSON = isJSON && documentID;
    // For other documents the status goes back to unknown, so no earlier result lingers behind the
    // hidden button.
    m_jsonStatus = m_isJSON ? JSONLinter::shared().status(documentID) : JSONLinter::Status::unknown();
    refreshJSON();
    m_templateMode->setVisible(templateModeLabel.has_value());
    if (templateModeLabel)
        m_templateMode->setLabel(*templateModeLabel);
}

void EditorStatusStrip::setVaultName(const std::optional<QString>& name)
{
    m_vault->setVisible(name.has_value());
    // Without a name the old text stays on the hidden button, which does no harm as the next name
    // replaces it before use.
    if (name)
        m_vault->setText(*name);
}

void EditorStatusStrip::setMirrorSummary(const std::optional<MirrorSyncSummary>& summary)
{
    m_mirror->setVisible(summary.has_value());
    if (summary)
        m_mirror->setLabel(
            L10n::f(QStringLiteral("statusbar.mirror_notes"), {qint64(summary->notesUpserted)}));
}

// Both counts are stored because a language change calls this again with them. The indicator turns
// active from the first loaded folder, so 0 of 12 stays inactive.
void EditorStatusStrip::setRepositoryLoad(qint64 loaded, qint64 total)
{
    m_reposLoaded = loaded;
    m_reposTotal = total;
    m_repos->setLabel(L10n::f(QStringLiteral("statusbar.repos"), {loaded, total}));
    m_repos->setColor(repositoryColor(loaded, total));
    m_repos->setIsActive(loaded >= 1);
}

QString EditorStatusStrip::jsonLintTooltip(const JSONLinter::Status& status)
{
    switch (status.kind) {
    case JSONLinter::Status::Kind::valid: return L10n::f(QStringLiteral("statusbar.json.valid"));
    case JSONLinter::Status::Kind::unknown: return L10n::f(QStringLiteral("statusbar.json.checking"));
    case JSONLinter::Status::Kind::invalid:
        // The linter's line is optional, so there are two texts: one with the line and the
        // message, one with the message alone.
        if (status.line)
            return L10n::f(QStringLiteral("statusbar.json.invalid_at_line"), {qint64(*status.line), status.message});
        return L10n::f(QStringLiteral("statusbar.json.invalid"), {status.message});
    }
    // The switch covers the known kinds; this return serves only a value outside them.
    return {};
}

QString EditorStatusStrip::jsonSymbol(const JSONLinter::Status& status)
{
    switch (status.kind) {
    case JSONLinter::Status::Kind::valid: return QStringLiteral("checkmark.circle.fill");
    case JSONLinter::Status::Kind::unknown: return QStringLiteral("circle.dashed");
    case JSONLinter::Status::Kind::invalid: return QStringLiteral("xmark.circle.fill");
    }
    return {};
}

// Symbol and tooltip are refreshed for a hidden button too, so it is up to date when it appears.
void EditorStatusStrip::refreshJSON()
{
    m_json->setVisible(m_isJSON);
    const QColor color = m_jsonStatus.kind == JSONLinter::Status::Kind::valid ? green
        : m_jsonStatus.kind == JSONLinter::Status::Kind::invalid              ? red
                                                                              : grey;
    m_json->setIcon(ToolbarIconButton::tintedSymbol(jsonSymbol(m_jsonStatus), color, 11));
    DelayedTooltip::tip(m_json, jsonLintTooltip(m_jsonStatus));
}

void EditorStatusStrip::refreshQuota()
{
    const PlatformConnection& connection = PlatformConnection::shared();
    // Without a monthly status the whole gauge disappears and the rest is skipped, leaving its old
    // texts unseen.
    m_quotaStatus = TokenTopUp::monthlyTokenStatus(connection.quota());
    m_gauge->setVisible(m_quotaStatus.has_value());
    if (!m_quotaStatus)
        return;
    m_gaugeLabel->setText(m_quotaStatus->inlineLabel);
    DelayedTooltip::tip(m_gauge, m_quotaStatus->helpText);
    // Asks only whether an address can be formed, to decide if the button is shown. The address
    // that is opened is built again in openTokenTopUp from the service's own base URL.
    const bool canTopUp =
        TokenTopUp::topUpURL(connection.quota(), connection.user(), TessaramindService::defaultSiteRoot()).has_value();
    m_topUp->setVisible(canTopUp);
    DelayedTooltip::tip(m_topUp, TokenTopUp::helpText(connection.quota()));
    // Comes last because the new status may bring another colour while the pointer rests on the
    // gauge.
    refreshGaugeColor();
}

// At rest the gauge uses the row's muted text colour; under the pointer it takes the colour of the
// quota status. The top-up symbol follows in both cases, so the two read as one element.
void EditorStatusStrip::refreshGaugeColor()
{
    QColor color = colorFromHex(m_colors.text);
    color.setAlphaF(0.5);
    if (m_gaugeHovered && m_quotaStatus)
        color = m_quotaStatus->color;
    m_gaugeLabel->setIcon(
        ToolbarIconButton::tintedSymbol(QStringLiteral("gauge.with.dots.needle.33percent"), color, 11));
    m_gaugeLabel->setLabelColor(color);
    m_topUp->setIcon(ToolbarIconButton::tintedSymbol(QStringLiteral("plus.circle.fill"), color, 11));
}

namespace {

double contrastRatio(const QColor& a, const QColor& b)
{
    // The contrast ratio of WCAG: lighter over darker luminance, each raised by 0.05, so the order
    // of the arguments does not matter and black causes no division by zero. Luminances of 1 and 0
    // give 1.05 / 0.05 = 21, equal ones give 1.
    const double la = TemplateColors::relativeLuminance(a);
    const double lb = TemplateColors::relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

QColor EditorStatusStrip::lineNumbersColor(const TemplateColors& colors, bool on, const QColor& systemAccent)
{
    // The strip stands on the theme's background, whatever the desktop's palette: the
    // label colour is the theme's text (or black or white where that does not stand
    // out), the accent the desktop's (or the theme's where that does not stand out).
    constexpr double legible = 3.0;
    const QColor background = colorFromHex(colors.background);
    QColor label = colorFromHex(colors.text);
    if (contrastRatio(label, background) < legible)
        label = TemplateColors::relativeLuminance(background) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    if (!on)
        return label;
    // The desktop's accent is tried before the theme's. If neither stands out, the label colour is
    // used and the on state shows by the symbol alone.
    for (const QColor& accent : {systemAccent, colorFromHex(colors.accent)})
        if (contrastRatio(accent, background) >= legible)
            return accent;
    return label;
}

// Also called by applyTheme, since the line-number colour depends on the theme's background as
// well as on the setting.
void EditorStatusStrip::refreshSettings()
{
    const bool on = AppSettings::shared().showLineNumbers();
    const QColor color = lineNumbersColor(m_colors, on, palette().color(QPalette::Highlight));
    m_lineNumbers->setIcon(
        ToolbarIconButton::tintedSymbol(on ? QStringLiteral("list.number") : QStringLiteral("list.bullet"), color, 11));
    m_theme->setLabel(AppSettings::shared().currentTemplate().name);
}

void EditorStatusStrip::openTokenTopUp()
{
    // The address is made at the moment of the click, so it reflects the quota and user of now,
    // not those of the last refresh.
    const PlatformConnection& connection = PlatformConnection::shared();
    const std::optional<QUrl> url =
        TokenTopUp::topUpURL(connection.quota(), connection.user(), TessaramindService::shared().baseURL());
    if (!url) {
        emit errorAlertRequested(L10n::f(QStringLiteral("statusbar.topup_url_missing")));
        return;
    }
    // The address comes from the platform's reply: only a secure page is handed on.
    if (!TokenTopUp::isSafeToOpen(*url)) {
        // The log line tells of the refusal without repeating the address.
        qCWarning(lcWindow) << "refused a token top-up address that is not https";
        emit errorAlertRequested(L10n::f(QStringLiteral("statusbar.account_page_failed")));
        return;
    }
    // A false result means the desktop could not hand the page on; the user gets the same message
    // as for a refused address.
    if (!m_openUrl(*url))
        emit errorAlertRequested(L10n::f(QStringLiteral("statusbar.account_page_failed")));
}

void EditorStatusStrip::applyTheme(const TemplateColors& colors)
{
    // Stored first, because the refresh calls at the end read the colours from this member.
    m_colors = colors;
    const QColor text = colorFromHex(colors.text);
    const QColor muted = mutedText(colors);
    for (StatusStripButton* b :
         {m_lineNumbers, m_tokens, static_cast<StatusStripButton*>(m_cursor), m_links, m_json, m_vault, m_topUp})
        b->setLabelColor(muted);
    // Only the buttons with an unchanging symbol are drawn here. The line-number, JSON and top-up
    // symbols depend on state and are drawn by the three refresh calls below.
    for (StatusStripButton* b : {m_tokens, static_cast<StatusStripButton*>(m_cursor), m_links, m_vault}) {
        const QString symbol = b == m_tokens ? QStringLiteral("number")
            : b == m_cursor                  ? QStringLiteral("cursorarrow")
            : b == m_links                   ? QStringLiteral("link")
                                             : QStringLiteral("folder");
        b->setIcon(ToolbarIconButton::tintedSymbol(symbol, muted, 11));
    }
    QColor hintText = text;
    hintText.setAlphaF(0.7);
    m_plainTextHint->setTextColor(hintText);
    for (StatusIndicator* p : {m_templateMode, m_mirror, m_repos, m_pdfExport, m_reading})
        p->setTextColor(text);
    // The theme's name is drawn a little fainter than the other indicators, at 0.8 of full
    // strength, while its dot takes the theme's accent.
    QColor themeText = text;
    themeText.setAlphaF(0.8);
    m_theme->setTextColor(themeText);
    m_theme->setColor(colorFromHex(colors.accent));
    refreshJSON();
    refreshGaugeColor();
    refreshSettings();
}

void EditorStatusStrip::changeEvent(QEvent* event)
{
    // A language change invalidates the cached format and the width; a font or style change
    // affects only the measured width, so the format is kept.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refreshCursorLanguage();
    else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        reserveCursorWidth(m_cursorRow, m_cursorColumn);
}

void EditorStatusStrip::refreshCursorLanguage()
{
    // Both caches are emptied before measuring: cursorText looks the format up again only when it
    // is missing, and the width would otherwise be taken from the old language.
    m_cursorFormat.reset();
    m_cursorPieces.reset();
    reserveCursorWidth(m_cursorRow, m_cursorColumn);
    m_cursor->setText(cursorText(m_cursorRow, m_cursorColumn));
}

// Rectangles are in the row's coordinates and in layout order. Visibility is asked relative to the
// row, so the answer also holds while the window itself is not yet shown.
QList<QRect> EditorStatusStrip::elementRects() const
{
    QList<QRect> rects;
    const QLayout* row = m_row->layout();
    for (int i = 0; i < row->count(); ++i) {
        const QWidget* element = row->itemAt(i)->widget();
        if (element && element->isVisibleTo(m_row))
            rects.append(element->geometry());
    }
    return rects;
}

QList<QWidget*> EditorStatusStrip::elementsInSight() const
{
    QList<QWidget*> shown;
    const QLayout* row = m_row->layout();
    // An empty mask means that nothing is hidden. Otherwise an element counts only if its whole
    // rectangle lies within the mask, so the one-pixel sliver set by showWholeElements leaves none
    // in the list.
    const QRegion mask = m_row->mask();
    for (int i = 0; i < row->count(); ++i) {
        QWidget* element = row->itemAt(i)->widget();
        if (element && element->isVisibleTo(m_row)
            && (mask.isEmpty() || (mask & element->geometry()) == QRegion(element->geometry())))
            shown.append(element);
    }
    return shown;
}

void EditorStatusStrip::showWholeElements()
{
    // The part of the row in sight; an element that reaches past it is not drawn at all
    // (a word cut at the edge reads as another word) until it is scrolled into sight.
    const int left = m_scroll->horizontalScrollBar()->value();
    // This edge lies one past the last visible pixel, whereas QRect::right() is the last pixel
    // itself, hence the strict comparison. Scrolled to 100 in a viewport of 300, an element ending
    // at 399 is whole and one ending at 400 is not.
    const int right = left + m_scroll->viewport()->width();
    QRegion whole;
    bool allWhole = true;
    for (const QRect& rect : elementRects()) {
        if (rect.left() >= left && rect.right() < right)
            whole += QRect(rect.left(), 0, rect.width(), m_row->height());
        else
            allWhole = false;
    }
    if (allWhole) {
        // The mask is touched only when it would change, as this runs for each move, resize, show
        // or hide of an element and for each scroll step.
        if (!m_row->mask().isEmpty())
            m_row->clearMask();
        return;
    }
    // An empty region would mean no mask at all: a row with nothing whole in sight keeps
    // a sliver that draws nothing.
    if (whole.isEmpty())
        whole = QRect(0, 0, 1, 1);
    if (m_row->mask() != whole)
        m_row->setMask(whole);
}

void EditorStatusStrip::scrollByElement(bool forward)
{
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const int left = bar->value();
    const int right = left + m_scroll->viewport()->width();
    const QMargins padding = m_row->layout()->contentsMargins();
    const QList<QRect> rects = elementRects();
    if (forward) {
        // The first element that reaches past the right edge comes wholly into sight.
        for (const QRect& rect : rects)
            if (rect.right() >= right) {
                // Puts the element's end and the row's padding at the right edge. With a viewport
                // of 300, an element ending at 420 and padding of 16, the value is 420 + 1 + 16 -
                // 300 = 137. The scroll bar holds the value to its range.
                bar->setValue(rect.right() + 1 + padding.right() - m_scroll->viewport()->width());
                return;
            }
        // With no element left beyond the edge, only the padding remains to be scrolled into
        // sight.
        bar->setValue(bar->maximum());
    } else {
        // Searched from the end, so the nearest element starting before the left edge is taken. At
        // position 200 with elements at 16, 120 and 240 this is the one at 120, and the value
        // becomes 104.
        for (auto it = rects.crbegin(); it != rects.crend(); ++it)
            if (it->left() < left) {
                bar->setValue(it->left() - padding.left());
                return;
            }
        bar->setValue(bar->minimum());
    }
}

bool EditorStatusStrip::eventFilter(QObject* watched, QEvent* event)
{
    // No return here: the gauge is also an element of the row, and its event goes on to the checks
    // below.
    if (watched == m_gauge && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_gaugeHovered = event->type() == QEvent::Enter;
        refreshGaugeColor();
    }
    if (watched == m_row || (watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == m_row)) {
        // The row or one of its elements was laid out anew, shown or hidden.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: showWholeElements(); break;
        default: break;
        }
    } else if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize) {
            showWholeElements();
        } else if (event->type() == QEvent::Wheel) {
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            // The stronger direction counts, so vertical wheels and sideways gestures both work; a
            // tie goes to the vertical one. A negative step moves forward through the row.
            const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
            if (step != 0 && m_scroll->horizontalScrollBar()->maximum() > 0)
                scrollByElement(step < 0);
            // The wheel event is consumed even when nothing moved, or the scroll area would go on
            // to scroll by pixels and stop in the middle of an element.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
