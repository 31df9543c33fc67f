#pragma once

#include <QIcon>
#include <QIconEngine>
#include <functional>

// An icon that is made only when it is first drawn, measured or asked about: until then
// holding it costs nothing. Made for icons that widgets set up at construction and
// rarely show, whose making reads and decodes an image (which, for an image file, loads
// every image format plugin first). Copies share nothing: each makes its own icon when
// it is first used. GUI thread only.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    QIconEngine* clone() const override;
    QString key() const override;

    // Whether the icon has been made (tests).
    bool isMade() const { return m_made; }

private:
    const QIcon& icon();

    std::function<QIcon()> m_make;
    QIcon m_icon;
    bool m_made = false;
};
