#pragma once

// Whether the words of an interface show whole: every label, button and tab title under
// a widget is given at least the width its text takes, and lies where the user can see
// it across (a part scrolled out of sight up or down is not cut). Header only: the tests
// that use it link the widgets.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QRegion>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace TextFit {

inline QString described(const QWidget* widget, const QString& text)
{
    const QString name = widget->objectName().isEmpty() ? QString() : u" "_qs + widget->objectName();
    return u"%1%2 \"%3\""_qs.arg(QString::fromLatin1(widget->metaObject()->className()), name, text);
}

// The lines of a label's text as a reader sees them.
inline QStringList readLines(const QLabel* label)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    text.remove(u'&'); // a buddy's mnemonic marker is not drawn
    return text.split(u'\n');
}

// Why a widget's horizontal extent is not wholly in sight within `root`, or nothing: an
// ancestor that clips it across (a scroll area's viewport included: its row is cut where
// the viewport ends, however it might be scrolled). A widget that an ancestor's mask
// leaves out wholly is not drawn at all: `hidden` is set and nothing is returned.
inline QString outOfSight(const QWidget* widget, const QWidget* root, bool* hidden = nullptr)
{
    if (hidden)
        *hidden = false;
    QRect rect = widget->rect();
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); child != root && parent; parent = parent->parentWidget()) {
        rect.translate(child->pos());
        const QRegion mask = parent->mask();
        if (!mask.isEmpty()) {
            const QRegion drawn = mask & rect;
            if (drawn.isEmpty()) {
                if (hidden)
                    *hidden = true;
                return {};
            }
            if (drawn != QRegion(rect))
                return u"partly masked by %1"_qs.arg(QString::fromLatin1(parent->metaObject()->className()));
        }
        if (rect.left() < 0 || rect.right() > parent->width() - 1)
            return u"spans %1..%2 of %3's 0..%4"_qs.arg(rect.left())
                .arg(rect.right())
                .arg(QString::fromLatin1(parent->metaObject()->className()))
                .arg(parent->width() - 1);
        child = parent;
    }
    return {};
}

// Every text under `root` that is cut, or a word of it that is: a description of each.
inline QStringList cutTexts(const QWidget* root)
{
    QStringList faults;
    const auto check = [&](const QWidget* widget, const QString& text, int need, int room) {
        bool hidden = false;
        const QString where = outOfSight(widget, root, &hidden);
        if (hidden)
            return;
        if (need > room)
            faults << u"%1 needs %2 px, has %3"_qs.arg(described(widget, text)).arg(need).arg(room);
        else if (!where.isEmpty())
            faults << described(widget, text) + u" "_qs + where;
    };
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A label that marks where it cuts with an ellipsis holds a name or a path,
            // not a word of the interface.
            if (label->text().isEmpty())
                continue;
            if (label->inherits("ElidingLabel") || label->inherits("WrappedLabel")) {
                // But it shows the start of it.
                const QString start = label->text().left(1) + QChar(0x2026);
                check(label, label->text(), std::min(label->fontMetrics().horizontalAdvance(start),
                                                     label->fontMetrics().horizontalAdvance(label->text())),
                      label->contentsRect().width());
                continue;
            }
            const QFontMetrics metrics(label->font());
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
            if (label->wordWrap()) {
                // Wrapped: each word whole on a line, and every line in the height.
                for (const QString& line : readLines(label))
                    for (const QString& word : line.split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts))
                        check(label, word, metrics.horizontalAdvance(word), room);
                if (label->height() < label->heightForWidth(label->width()))
                    faults << u"%1 is %2 px high, its lines need %3"_qs.arg(described(label, label->text()))
                                  .arg(label->height())
                                  .arg(label->heightForWidth(label->width()));
            } else {
                for (const QString& line : readLines(label))
                    check(label, line, metrics.horizontalAdvance(line), room);
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<const QToolButton*>(button);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            // What the style asks for this text (its padding, icon and indicator included).
            check(button, button->text(), button->sizeHint().width(), button->width());
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(tabs, tabs->tabText(i), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
                      tabs->tabRect(i).width());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            if (combo->currentText().isEmpty())
                continue;
            // The room for the current text: the box less its frame and arrow.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            check(combo, combo->currentText(), combo->fontMetrics().horizontalAdvance(combo->currentText()),
                  field.width());
        }
    }
    return faults;
}

} // namespace TextFit
