#pragma once

#include <QList>
#include <QObject>

class EditorTextView;

// The find highlights of one text view: every match marked by the last find step,
// kept here, while the view holds as its find-kind extra selections only the marks
// of the lines in sight.
//
// Extra selections are costly in number (each is measured when it is set and when it
// is removed), so a query with tens of thousands of matches would make every step
// slow; the marks in sight are few. They follow the view: scrolling, resizing and
// edits bring the shown ones up to date. Edits move the marks after them and drop the
// marks they touch. When the view's find highlights are cleared by someone else, the
// marks are forgotten too. Positions are QTextDocument positions of the view.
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

    // The highlights of a view, made on first use; the view owns them.
    static FindHighlights& of(EditorTextView& view);
    // Removes every find highlight of a view.
    static void clear(EditorTextView& view);

    // Replaces the marks (ascending, not overlapping, none empty) and shows those in
    // sight.
    void setMarks(QList<Mark> marks);
    const QList<Mark>& marks() const { return m_marks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FindHighlights(EditorTextView& view);
    void forget();
    void refresh(bool force);
    void textChanged(int position, int removed, int added);

    EditorTextView& m_view;
    QList<Mark> m_marks;
    int m_shownFrom = -1;
    int m_shownTo = -1;
    qsizetype m_shownCount = 0;
};
