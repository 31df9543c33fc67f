#include "actionparamsheet.h"

#include "automation/actionpalettelisting.h"
#include "settings/icontable.h"
#include "settings/l10n.h"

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
    setWindowTitle(action.title);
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
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondary.name(QColor::HexArgb)));
        return label;
    };

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconTable::tinted(action.symbol, palette().color(QPalette::Highlight), 18).pixmap(18, 18));
    titleLine->addWidget(symbol);
    // A skill's title, description and input names are shown as written.
    auto* title = new QLabel(action.title, this);
    title->setTextFormat(Qt::PlainText);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    titleLine->addWidget(title, 1);
    layout->addLayout(titleLine);

    QLabel* detail = secondaryLabel(action.detail);
    detail->setWordWrap(true);
    layout->addWidget(detail);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    for (const ActionParam& param : ActionPaletteListing::distinctParams(action)) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(secondaryLabel(param.label));
        auto* edit = new QLineEdit(m_values.value(param.key), this);
        edit->setObjectName(QStringLiteral("param:") + param.key);
        edit->setPlaceholderText(param.placeholder);
        connect(edit, &QLineEdit::textChanged, this,
                [this, key = param.key](const QString& text) { m_values.insert(key, text); });
        column->addWidget(edit);
        layout->addLayout(column);
        m_fields.insert(param.key, edit);
    }
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10n::f(QStringLiteral("Abbrechen")), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ActionParamSheet::reject);
    buttons->addWidget(cancel);
    auto* run = new QPushButton(L10n::f(QStringLiteral("Ausführen")), this);
    run->setDefault(true);
    connect(run, &QPushButton::clicked, this, &ActionParamSheet::confirm);
    buttons->addWidget(run);
    layout->addLayout(buttons);

    if (!m_fields.isEmpty())
        m_fields.value(ActionPaletteListing::distinctParams(action).first().key)->setFocus();
}

QLineEdit* ActionParamSheet::field(const QString& key) const
{
    return m_fields.value(key);
}

void ActionParamSheet::confirm()
{
    if (m_answered)
        return;
    m_answered = true;
    emit confirmed(m_values);
    accept();
}

void ActionParamSheet::reject()
{
    if (!m_answered) {
        m_answered = true;
        emit cancelled();
    }
    QDialog::reject();
}
