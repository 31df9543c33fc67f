#pragma once

#include <QList>
#include <QPair>
#include <QToolButton>
#include <QVariant>

// A compact drop-down that chooses one of a list of labelled values: the button shows
// the label of the first option whose value equals the selection (empty when none
// does), and its menu lists every option in order. Labels are shown as given.
class CompactMenuPicker : public QToolButton {
    Q_OBJECT
public:
    using Option = QPair<QVariant, QString>;

    explicit CompactMenuPicker(const QList<Option>& options, const QVariant& selection, QWidget* parent = nullptr);

    const QList<Option>& options() const { return m_options; }
    QVariant selection() const { return m_selection; }
    // Shows another selection; announces nothing.
    void setSelection(const QVariant& value);
    QString selectedLabel() const;
    // What choosing the option at the index does (the menu's items call it).
    void choose(int index);

signals:
    // The user chose an option (also the one already selected).
    void chosen(const QVariant& value);

private:
    void refreshLabel();

    QList<Option> m_options;
    QVariant m_selection;
};
