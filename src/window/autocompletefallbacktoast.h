#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The toast that tells the user that AI autocomplete fell back to normal typing: an
// orange "bolt.slash.fill" symbol and the message (12 px, medium) on a rounded
// control-coloured plate with a soft shadow. The window root places it and decides how
// long it stays.
class AutocompleteFallbackToast : public QWidget {
    Q_OBJECT
public:
    explicit AutocompleteFallbackToast(const QString& text, QWidget* parent = nullptr);

    // The key of the message for a fallback's "reason": the quota text for
    // "quota_exhausted", the offline text for "provider_down", the general one for any
    // other reason or none.
    static QString textKey(const QString& reason);

    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
};
