#pragma once

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>

class EditorTextView;

// The find highlights of one text view: every match marked by the last find step,
// kept here, while the view holds as its find-kind extra selections only the marks
// of the lines in sight.
//
// Extra selections are costly in number (each is measured when it is set and when it
// is removed), so a query with tens of thousands of matches would make every step
// slow; the marks in sight are few. While there are marks they follow the view:
// scrolling, resizing and edits bring the shown ones up to date. Edits move the marks
// after them and drop the marks they touch. When the view's find highlights are
// removed by someone else, the marks are forgotten too. Without marks the view is not
// watched at all, so typing costs nothing here. Positions are QTextDocument positions
// of the view. Made and driven by the view's FindController; the view owns it.
class FindHighlights : public QObject {
    Q_OBJECT
public:
    struct Mark {
        int start = 0;
        int end = 0;
        // The match that was selected when the marks were laid.
        bool current = false;

        bool operator==(const Mark&) const = default;
    };

    // The colours of the match that is selected and of every other match.
    static QColor currentMatchColor();
    static QColor otherMatchColor();

    explicit FindHighlights(EditorTextView& view);

    // Replaces the marks (ascending, not overlapping, none empty) and shows those in
    // sight; no marks is clear().
    void setMarks(QList<Mark> marks);
    // Forgets every mark and removes the view's find highlights.
    void clear();
    const QList<Mark>& marks() const { return m_marks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(bool on);
    void forget();
    void refresh(bool force);
    void textChanged(int position, int removed, int added);

    EditorTextView& m_view;
    QList<Mark> m_marks;
    int m_shownFrom = -1;
    int m_shownTo = -1;
    qsizetype m_shownCount = 0;
    bool m_watching = false;
    QMetaObject::Connection m_updateConnection;
    QMetaObject::Connection m_changeConnection;
};
