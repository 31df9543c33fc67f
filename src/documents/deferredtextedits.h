#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

// Edits of a long text noted as they come and laid onto the text when it is next read.
//
// An edit of a flat string moves the text on one side of it; a text edited with every
// keystroke and read far less often pays that for every key. Here each edit is only
// noted (a keystroke right after the one before joins it), and applyTo() lays them all
// onto the text at once: a few in place, more in one pass that builds the text anew.
// The text read afterwards is exactly the one the edits one by one would have left.
class DeferredTextEdits {
public:
    // More edits than this are laid onto the text before the next is noted.
    static constexpr qsizetype maximumCount = 256;
    // An edit right after the last one joins it while their text stays this long: a long
    // paste stored piece by piece then never copies its whole text again to take the
    // next piece (the string grows by reallocation, tens of milliseconds at 10 MB).
    static constexpr qsizetype longestJoinedText = qsizetype(1) << 20;

    bool isEmpty() const { return m_edits.isEmpty(); }
    qsizetype count() const { return m_edits.size(); }

    // Notes that `removed` units at `position` give way to `text`, in the text as the
    // edits noted before leave it. Position and length must lie within that text.
    void add(qsizetype position, qsizetype removed, QStringView text);
    // Lays every noted edit onto `text`, in order, and forgets them.
    void applyTo(QString& text);
    void clear() { m_edits.clear(); }
    // The first `length` units (at most) of the text the noted edits make of `text`,
    // which stays as it is.
    QString head(const QString& text, qsizetype length) const;
    // The `length` units (at most) from `from` of that text, the same way.
    QString slice(const QString& text, qsizetype from, qsizetype length) const;
    // Hands `visit` the stretches the text the noted edits make of `text` consists of, in
    // order (parts of `text` and of the edits' texts, none empty), without putting it
    // together; stops at the first false. Whether every stretch was taken.
    bool forEachStretch(const QString& text, const std::function<bool(QStringView)>& visit) const;

private:
    // A stretch of the old text (source -1) or of an edit's text (source = its index).
    struct Piece {
        qsizetype source = -1;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The stretches the edited text is made of, in order.
    std::vector<Piece> piecesOf(qsizetype textLength) const;

    struct Edit {
        qsizetype position = 0;
        qsizetype removed = 0;
        QString text;
    };
    QList<Edit> m_edits;
};
