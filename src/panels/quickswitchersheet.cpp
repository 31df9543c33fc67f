/*
 * Turns each query into rows through the filter and keeps the matching positions in m_shown, where
 * row n of the list stands for position m_shown[n] in the filter's notes. Choosing a row goes back
 * through that mapping, and creating a note uses the query itself. Both report through the
 * callbacks in the fields and then dismiss the sheet.
 */
#include "quickswitchersheet.h"

#include "foundation/isolatedtext.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"
#include "sheetrowmodel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuickSwitcherSheet::QuickSwitcherSheet(Fields fields, QWidget* parent)
    : SearchSheetBase(QStringLiteral("app.scrivletapp.quick_switcher"),
                      QStringLiteral("workspace.quick_switcher.placeholder"), QSize(520, 420), parent)
    , m_fields(std::move(fields))
{
    m_filter.setNotes(m_fields.notes);
    setIndexHintShown(m_fields.isLazyMode && m_fields.notes.isEmpty(), m_fields.onEnableIndex);

    m_nameProblem = new QLabel(this);
    m_nameProblem->setObjectName(QStringLiteral("nameProblem"));
    m_nameProblem->setWordWrap(true);
    m_nameProblem->setForegroundRole(QPalette::PlaceholderText);
    m_nameProblem->hide();
    footer()->addWidget(m_nameProblem);
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setAutoDefault(false);
    m_create->hide();
    footer()->addWidget(m_create, 0, Qt::AlignLeft);
    connect(m_create, &QPushButton::clicked, this, &QuickSwitcherSheet::create);

    // Lists all notes for the blank query; it comes last because it uses both widgets made above.
    queryChanged(QString());
}

void QuickSwitcherSheet::setNotes(const QList<VaultNoteRef>& notes)
{
    m_fields.notes = notes;
    m_filter.setNotes(m_fields.notes);
    setIndexHintShown(m_fields.isLazyMode && m_fields.notes.isEmpty(), m_fields.onEnableIndex);
    // Until this renews m_shown, its positions refer to the old list and could lie beyond the end
    // of a shorter one.
    runAgain();
}

void QuickSwitcherSheet::setLazyMode(bool lazy)
{
    m_fields.isLazyMode = lazy;
    setIndexHintShown(m_fields.isLazyMode && m_fields.notes.isEmpty(), m_fields.onEnableIndex);
}

QList<VaultNoteRef> QuickSwitcherSheet::filtered() const
{
    QList<VaultNoteRef> out;
    out.reserve(qsizetype(m_shown.size()));
    for (const qsizetype i : m_shown)
        out.append(m_filter.notes().at(i));
    return out;
}

void QuickSwitcherSheet::queryChanged(const QString& query)
{
    m_shown = m_filter.matches(query);
    std::vector<SheetRow> rows;
    rows.reserve(m_shown.size());
    for (const qsizetype i : m_shown) {
        const VaultNoteRef& note = m_filter.notes().at(i);
        rows.push_back({note.noteId, note.title, note.relativePath, {}});
    }
    // The local list hides the method of the same name, hence the explicit this.
    this->rows()->setRows(std::move(rows));

    // A query of blanks alone matches every note, but in an empty vault it also finds nothing; the
    // trimmed test keeps the button away then.
    const bool offerCreate = m_shown.empty() && !TextRules::trimmedWhitespaceAndNewlines(query).isEmpty();
    const std::optional<QString> problem = offerCreate ? NoteNameCheck::problem(query) : std::nullopt;
    m_create->setText(L10n::f(QStringLiteral("workspace.quick_switcher.create"), {IsolatedText::name(query)}));
    m_create->setVisible(offerCreate);
    // With an unusable name the button stays visible but disabled, next to the message.
    m_create->setEnabled(offerCreate && !problem);
    m_nameProblem->setText(problem ? IsolatedText::sentence(*problem) : QString());
    m_nameProblem->setVisible(problem.has_value());
}

void QuickSwitcherSheet::rowChosen(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return;
    // Taken by value, so that the note outlasts a callback that replaces the filter's list.
    const VaultNoteRef note = m_filter.notes().at(m_shown[size_t(row)]);
    if (m_fields.onSelect)
        m_fields.onSelect(note);
    dismiss();
}

void QuickSwitcherSheet::create()
{
    // The name as typed: the workspace trims it as it makes the file.
    const QString name = query();
    // The query is read afresh here, so its name is checked again whatever state the button is in.
    if (NoteNameCheck::problem(name))
        return;
    if (m_fields.onCreate)
        m_fields.onCreate(name);
    dismiss();
}
