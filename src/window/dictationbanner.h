#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// The pill that tells the user dictation is running: an orange microphone disc and the
// text "toolbar.dictation_banner" on a translucent capsule with an orange wash and
// border. It lies over the top of the editor area (12 px from the top, centred), lets
// every click pass through, and follows its host's size.
class DictationBanner : public QWidget {
    Q_OBJECT
public:
    explicit DictationBanner(QWidget* host);

    void setTextColor(const QColor& color);
    QString text() const;
    // Centres the pill at the top of the host.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
