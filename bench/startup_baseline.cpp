// startup_baseline: the minimal Qt Widgets program that startup_bench compares the
// program's start with: a QMainWindow holding a QPlainTextEdit, 900 by 700, shown. With
// QUILLMERE_EXIT_WHEN_SETTLED=1 it prints "settled" and leaves its event loop once a
// widget has been painted and the loop has nothing left to do, exactly as the program
// does (src/app/settledprobe.cpp; the same few lines, so that this stays a bare program).

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QThread>
#include <cstdio>

namespace {

class Probe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            connect(
                QAbstractEventDispatcher::instance(QThread::currentThread()), &QAbstractEventDispatcher::aboutToBlock,
                this,
                [] {
                    std::fputs("settled\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::SingleShotConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (qgetenv("QUILLMERE_EXIT_WHEN_SETTLED") == "1")
        application.installEventFilter(new Probe);
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit);
    window.resize(900, 700);
    window.show();
    return QApplication::exec();
}
