#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of exclusive segments, one of which is selected; the settings tabs' choice
// among a few fixed values.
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

signals:
    // The user chose the segment.
    void chosen(int index);

private:
    QButtonGroup* m_group = nullptr;
};
