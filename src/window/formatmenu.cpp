/*
 * Builds a toolbar button whose menu comes from one fixed table: each row gives a title key, the
 * shortcut row to show, if there is one, and the name of the command. Choosing an entry posts that
 * name on the shared CommandBus and nothing else, so no editor is touched from here. The menu is
 * filled once, in the constructor, with the titles and keys of that moment; afterwards only the
 * icon changes, through setTextColor.
 */
#include "formatmenu.h"

#include "appmenushortcuts.h"
#include "delayedtooltip.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "toolbariconbutton.h"

#include <QMenu>

const QList<FormatMenu::Item>& FormatMenu::items()
{
    // Built at the first call and shared by reference from then on. An empty second value means
    // that no keys are shown, and a trailing true puts a separator above the row, which gives
    // groups of three, three and six.
    static const QList<Item> list{
        {QStringLiteral("app.scrivletapp.format_heading_1"), QStringLiteral("format.heading1"),
         QStringLiteral("applyHeading1")},
        {QStringLiteral("app.scrivletapp.format_heading_2"), QStringLiteral("format.heading2"),
         QStringLiteral("applyHeading2")},
        {QStringLiteral("app.scrivletapp.format_heading_3"), QStringLiteral("format.heading3"),
         QStringLiteral("applyHeading3")},
        {QStringLiteral("app.scrivletapp.format_bold"), QStringLiteral("format.bold"), QStringLiteral("applyBold"),
         true},
        {QStringLiteral("app.scrivletapp.format_italic"), QStringLiteral("format.italic"),
         QStringLiteral("applyItalic")},
        {QStringLiteral("app.scrivletapp.format_code"), QStringLiteral("format.code"), QStringLiteral("applyCode")},
        {QStringLiteral("app.scrivletapp.format_bullet_list"), {}, QStringLiteral("applyBulletList"), true},
        {QStringLiteral("app.scrivletapp.format_numbered_list"), {}, QStringLiteral("applyNumberedList")},
        {QStringLiteral("app.scrivletapp.format_quote"), {}, QStringLiteral("applyQuote")},
        {QStringLiteral("app.scrivletapp.format_link"), {}, QStringLiteral("applyLink")},
        {QStringLiteral("app.scrivletapp.format_horizontal_rule"), {}, QStringLiteral("applyHorizontalRule")},
        {QStringLiteral("app.scrivletapp.format_code_block"), {}, QStringLiteral("applyCodeBlock")},
    };
    return list;
}

FormatMenu::FormatMenu(const QColor& textColor, QWidget* parent)
    : ToolbarControl(parent)
{
    setObjectName(QStringLiteral("formatMenu"));
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    for (const Item& item : items()) {
        if (item.separatorBefore)
            menu->addSeparator();
        QString title = L10n::f(item.titleKey);
        // QMenu draws what follows a tab character in its shortcut column. A row name without a
        // spec leaves the title as it is.
        if (!item.shortcutRow.isEmpty())
            if (const auto spec = AppMenuShortcuts::spec(item.shortcutRow))
                title += u'\t' + AppMenuShortcuts::keySequence(*spec).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(title);
        action->setData(item.notification);
        const QString name = item.notification;
        connect(action, &QAction::triggered, this, [name] { CommandBus::shared().post(name); });
    }
    setMenu(menu);
    DelayedTooltip::tip(this, L10n::f(QStringLiteral("toolbar.tooltip.format")));
    setTextColor(textColor);
}

void FormatMenu::setTextColor(const QColor& textColor)
{
    QColor shown = textColor;
    // Replaces the alpha the colour came with instead of scaling it: a colour at 0.5 is shown at
    // 0.7 too.
    shown.setAlphaF(0.7);
    setIcon(ToolbarIconButton::tintedSymbol(QStringLiteral("textformat"), shown));
}
