#include "settledprobe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <cstdio>

namespace {

// Waits for the first paint of any widget, then for the event loop to be about to wait.
class Probe : public QObject {
public:
    Probe(std::function<void()> settled, QObject* parent)
        : QObject(parent)
        , m_settled(std::move(settled))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint runs within the current turn of the loop; once that turn and every
            // event posted meanwhile are handled, the loop is about to block.
            connect(QAbstractEventDispatcher::instance(QThread::currentThread()),
                    &QAbstractEventDispatcher::aboutToBlock, this, &Probe::settle, Qt::SingleShotConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void settle()
    {
        m_settled();
        deleteLater();
    }

    std::function<void()> m_settled;
    bool m_painted = false;
};

} // namespace

void SettledProbe::install(std::function<void()> settled)
{
    QCoreApplication::instance()->installEventFilter(new Probe(std::move(settled), QCoreApplication::instance()));
}

void SettledProbe::installIfAsked()
{
    if (qgetenv("QUILLMERE_EXIT_WHEN_SETTLED") != "1")
        return;
    install([] {
        std::fputs("settled\n", stdout);
        std::fflush(stdout);
        // Leaves the loop at once: no window is asked to close.
        QCoreApplication::exit(0);
    });
}
