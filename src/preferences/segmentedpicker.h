#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of exclusive segments, one of which is selected; the settings tabs' choice
// among a few fixed values. The selected segment is filled with the palette's highlight
// colour and the others lie on a faint grey, in every style (a style's own look of a
// checked button can be all but the same as an unchecked one's).
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString text;
        QIcon icon;
    };

    explicit SegmentedPicker(const QList<Segment>& segments, QWidget* parent = nullptr);
    int selectedIndex() const;
    // Shows another selection; announces nothing.
    void setSelectedIndex(int index);
    QAbstractButton* segment(int index) const;
    int count() const;

    // The colours of a segment's text: of the selected one and of the others (for icons
    // drawn in the colour of their text).
    QColor selectedTextColor() const;
    QColor textColor() const;

signals:
    // The user chose the segment.
    void chosen(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void styleSegments();

    QButtonGroup* m_group = nullptr;
};
