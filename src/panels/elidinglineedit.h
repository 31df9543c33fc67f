#pragma once

#include <QLineEdit>

// A one-line field for values that may be longer than its width: while the user is not
// in it, a value that does not fit is drawn cut at its tail with an ellipsis, and hovering
// shows the whole value; with the keyboard in the field it shows and edits the whole text
// as any field does. text() is always the whole value.
class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ElidingLineEdit(const QString& text = {}, QWidget* parent = nullptr);

    // The text as drawn now: the whole text while the field has the keyboard or the
    // text fits, else its start and an ellipsis.
    QString shownText() const;
    // Whether the text is drawn cut.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Where the field draws its text, inside its frame and margins.
    QRect textArea() const;
};
