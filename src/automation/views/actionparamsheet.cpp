/*
 * Builds the parameter form, keeps the typed text in m_values and hands it out through one of two
 * exits. The constructor makes one label and one field per parameter key but leaves all translated
 * texts empty; retranslate() fills them, at the end of construction and again at each language
 * change. Run leads to confirm() and Cancel to reject(). Both test and set m_answered, so one form
 * gives at most one answer, whichever way it closes.
 */
#include "actionparamsheet.h"

#include "automation/actionpalettelisting.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ActionParamSheet::ActionParamSheet(const ScriptAction& given, const QHash<QString, QString>& values, QWidget* parent)
    : QDialog(parent)
    , m_action(given)
    , m_values(values)
{
    // Shown in the interface language; the keys and defaults are the action's own.
    const ScriptAction action = ActionPaletteListing::localized(given);
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);

    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QFont caption = font();
    caption.setPointSizeF(font().pointSizeF() * 0.85);
    auto secondaryLabel = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        // HexArgb keeps the alpha of the placeholder colour; the default colour name would drop it
        // and could draw the text stronger than the palette means.
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondary.name(QColor::HexArgb)));
        return label;
    };

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconTable::tinted(action.symbol, palette().color(QPalette::Highlight), 18).pixmap(18, 18));
    titleLine->addWidget(symbol);
    // A skill's title, description and input names are shown as written.
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("paramTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    titleLine->addWidget(m_title, 1);
    layout->addLayout(titleLine);

    m_detail = secondaryLabel(QString());
    m_detail->setObjectName(QStringLiteral("paramDetail"));
    m_detail->setWordWrap(true);
    layout->addWidget(m_detail);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // m_fields and m_labels are keyed by parameter key, so a key that came twice would replace the
    // first field in the maps and leave it on the form without texts or lookup.
    for (const ActionParam& param : ActionPaletteListing::distinctParams(action)) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        QLabel* label = secondaryLabel(QString());
        label->setObjectName(QStringLiteral("paramLabel:") + param.key);
        column->addWidget(label);
        m_labels.insert(param.key, label);
        // A key without a given value starts as an empty field. The text is set before the
        // connection below, so filling the field does not count as an edit.
        auto* edit = new QLineEdit(m_values.value(param.key), this);
        edit->setObjectName(QStringLiteral("param:") + param.key);
        // The key is captured by value because param refers to the loop's list, which is gone when
        // the user types.
        connect(edit, &QLineEdit::textChanged, this,
                [this, key = param.key](const QString& text) { m_values.insert(key, text); });
        column->addWidget(edit);
        layout->addLayout(column);
        m_fields.insert(param.key, edit);
    }
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("paramCancel"));
    // A push button in a dialog would otherwise become the default while it has the focus, and
    // Return on Cancel would cancel. With this off, Return keeps meaning Run.
    m_cancel->setAutoDefault(false);
    // Escape and the window's close button reach the same override through QDialog, so each of
    // them also reports the cancel.
    connect(m_cancel, &QPushButton::clicked, this, &ActionParamSheet::reject);
    buttons->addWidget(m_cancel);
    m_run = new QPushButton(this);
    m_run->setObjectName(QStringLiteral("paramRun"));
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, &ActionParamSheet::confirm);
    buttons->addWidget(m_run);
    layout->addLayout(buttons);
    // Must come after the labels, fields and both buttons exist: it uses m_title, m_detail,
    // m_cancel and m_run without null checks.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &ActionParamSheet::retranslate);

    // An action without parameters has no first entry, and first() on an empty list is not
    // allowed.
    if (!m_fields.isEmpty())
        m_fields.value(ActionPaletteListing::distinctParams(action).first().key)->setFocus();
}

void ActionParamSheet::retranslate()
{
    // Starts from the untranslated m_action each time, so a second language change does not work
    // on texts that are already translated. What the user typed stays; only labels and
    // placeholders change.
    const ScriptAction action = ActionPaletteListing::localized(m_action);
    setWindowTitle(action.title);
    m_title->setText(action.title);
    m_detail->setText(action.detail);
    for (const ActionParam& param : ActionPaletteListing::distinctParams(action)) {
        if (QLabel* label = m_labels.value(param.key))
            label->setText(param.label);
        if (QLineEdit* edit = m_fields.value(param.key))
            edit->setPlaceholderText(param.placeholder);
    }
    m_cancel->setText(L10n::f(QStringLiteral("Abbrechen")));
    m_run->setText(L10n::f(QStringLiteral("Ausführen")));
}

QLineEdit* ActionParamSheet::field(const QString& key) const
{
    return m_fields.value(key);
}

void ActionParamSheet::confirm()
{
    if (m_answered)
        return;
    // Set before the signal goes out: a receiver that closes the form from its slot then causes no
    // cancelled() after confirmed().
    m_answered = true;
    emit confirmed(m_values);
    accept();
}

void ActionParamSheet::reject()
{
    // Once answered, the form still closes but stays silent.
    if (!m_answered) {
        m_answered = true;
        emit cancelled();
    }
    QDialog::reject();
}
