/*
 * A button that opens a menu of options and shows the label of the selected one; choose() handles
 * a menu click and reports it, while setSelection() changes the display silently.
 */
#include "compactmenupicker.h"

#include <QMenu>

CompactMenuPicker::CompactMenuPicker(const QList<Option>& options, const QVariant& selection, QWidget* parent)
    : QToolButton(parent)
    , m_options(options)
    , m_selection(selection)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setObjectName(QStringLiteral("compactMenuPicker"));
    setStyleSheet(QStringLiteral("#compactMenuPicker { padding: 4px 10px; border: none; border-radius: 6px;"
                                 " background: rgba(128, 128, 128, 31); }"
                                 "#compactMenuPicker::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(this);
    // The entries carry their position, and choose() turns it back into the option's value.
    for (int i = 0; i < m_options.size(); ++i)
        connect(menu->addAction(m_options[i].second), &QAction::triggered, this, [this, i] { choose(i); });
    setMenu(menu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshLabel();
}

void CompactMenuPicker::setSelection(const QVariant& value)
{
    m_selection = value;
    refreshLabel();
}

// Empty when no option has the selected value; the button then shows just the arrows.
QString CompactMenuPicker::selectedLabel() const
{
    for (const Option& option : m_options)
        if (option.first == m_selection)
            return option.second;
    return {};
}

void CompactMenuPicker::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    m_selection = m_options[index].first;
    refreshLabel();
    // Emitted last, so that a receiver sees the new selection, and also when the current option is
    // chosen again.
    emit chosen(m_selection);
}

void CompactMenuPicker::refreshLabel()
{
    // The chevron stands for the up-and-down arrows of a pop-up list.
    setText(selectedLabel() + QStringLiteral("  \u2195"));
}
