#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "dictationbackend.h"

class DictationBanner;
class QTimer;
class QWidget;

// The dictation of one window. start() (the toolbar's microphone) finds the window's
// editor (the one focused last, else the focus widget, else the first shown), anchors
// dictation at the selection's start, focuses the editor without moving its selection
// and asks the backend to start. The banner shows only once the backend accepted,
// for 4.0 s after the last accepted start; a refusal is handed on as a message
// (unavailable()) and shows no banner. While the banner shows, Esc in any window hides
// it at once; the key still reaches the editor. Main thread only.
class DictationController : public QObject {
    Q_OBJECT
public:
    static constexpr int bannerMs = 4000;

    // root: the window's root view; bannerHost: the editor area the banner lies over.
    DictationController(QWidget* root, QWidget* bannerHost, QObject* parent = nullptr);
    ~DictationController() override;

    // The backend (the platform's by default). Takes ownership; null restores the default.
    void setBackend(std::unique_ptr<DictationBackend> backend);

    // Prepares the editor and asks the backend, once the click that asked has returned.
    void start();
    bool isDictating() const { return m_isDictating; }
    // The banner, made the first time it is asked for: most windows never show it.
    DictationBanner* banner() const;
    bool hasBanner() const { return m_banner != nullptr; }
    // The colour of the banner's text, now or whenever it is made.
    void setBannerTextColor(const QColor& color);
    // Whether the automatic hide is pending.
    bool isHidePending() const;

signals:
    void isDictatingChanged(bool dictating);
    // The backend refused: its message, for the window to show.
    void unavailable(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startNow();
    void showBanner();
    void hideBanner();

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_bannerHost;
    std::optional<QColor> m_bannerTextColor;
    std::unique_ptr<DictationBackend> m_backend;
    mutable DictationBanner* m_banner = nullptr;
    QTimer* m_hide = nullptr;
    bool m_isDictating = false;
};
