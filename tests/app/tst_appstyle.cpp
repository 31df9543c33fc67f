/*
 * Checks that the icons of a style are made late, once, and with the right look. The first test
 * installs nothing itself: it relies on the style set in initTestCase, and it reads the process's
 * memory map before and after a menu bar is shown. The next counts calls to an icon's maker, and
 * the last compares pixels with the base style's icons. Loaded plugins are state of the whole
 * process, so the order of the slots matters.
 */
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleOption>
#include <QToolButton>
#include <QTest>

#include "app/appstyle.h"
#include "app/deferrediconengine.h"
#include "testregistry.h"

namespace tst_appstyle {

using namespace Qt::StringLiterals;

// The application's style makes the overflow icons of menu bars and tool bars when they
// are first drawn: a menu bar no longer reads an image file (and loads every image format
// plugin for it) while it is built.
class TestAppStyle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuBarLoadsNoImagePlugin();
    void deferredIconIsMadeOnceWhenFirstUsed();
    void overflowIconsLookAsTheBaseStylesDo_data();
    void overflowIconsLookAsTheBaseStylesDo();
};

namespace {

// Whether an image format plugin has been loaded into this process.
bool imagePluginLoaded()
{
    // Linux lists here the path of every file mapped into the process, loaded plugins included. If
    // it can't be opened, the answer is false.
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}

} // namespace

void TestAppStyle::initTestCase()
{
    QApplication::setStyle(new AppStyle);
}

// First, before anything else in this process reads an image.
void TestAppStyle::menuBarLoadsNoImagePlugin()
{
    // The starting state: a plugin loaded earlier would make the check after the menu bar
    // meaningless.
    QVERIFY(!imagePluginLoaded());
    QMenuBar bar;
    bar.addMenu(u"File"_s);
    bar.addMenu(u"Edit"_s);
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    QVERIFY(!imagePluginLoaded());
}

void TestAppStyle::deferredIconIsMadeOnceWhenFirstUsed()
{
    int made = 0;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // The icon owns the engine. The maker captures by reference, so the counter and the pixmap are
    // declared before the icon and outlive it.
    const QIcon icon(new DeferredIconEngine([&] {
        ++made;
        return QIcon(red);
    }));
    QToolButton button;
    button.setIcon(icon);
    QCOMPARE(made, 0);
    // Images of different formats never compare equal, so both sides are converted first.
    const QImage drawn = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(made, 1);
    QCOMPARE(drawn, red.toImage().convertToFormat(QImage::Format_ARGB32));
    // Asked for 32 by 32, the 16 by 16 pixmap is not scaled up.
    QCOMPARE(icon.actualSize(QSize(32, 32)), QSize(16, 16));
    QVERIFY(!icon.isNull());
    QCOMPARE(made, 1);
}

void TestAppStyle::overflowIconsLookAsTheBaseStylesDo_data()
{
    QTest::addColumn<int>("standardIcon");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << Qt::LeftToRight;
    QTest::newRow("horizontal, right to left") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
                                               << Qt::RightToLeft;
    QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << Qt::LeftToRight;
}

void TestAppStyle::overflowIconsLookAsTheBaseStylesDo()
{
    QFETCH(int, standardIcon);
    QFETCH(Qt::LayoutDirection, direction);
    const auto which = QStyle::StandardPixmap(standardIcon);
    auto* style = qobject_cast<AppStyle*>(QApplication::style());
    QVERIFY(style);
    QStyleOption option;
    option.direction = direction;
    const QIcon expected = style->baseStyle()->standardIcon(which, &option);
    QIcon deferred;
    {
        // This option is destroyed before the icon is drawn, so the icon can't depend on a pointer
        // to it.
        QStyleOption gone;
        gone.direction = direction;
        deferred = style->standardIcon(which, &gone);
    }
    QVERIFY(!expected.isNull());
    // At ratio 2.0 the same 16 by 16 request allows up to 32 by 32 device pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage a = expected.pixmap(QSize(16, 16), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = deferred.pixmap(QSize(16, 16), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(b.size(), a.size());
        QCOMPARE(b, a);
    }
}

QUILLMERE_TEST_MAIN(TestAppStyle)
} // namespace tst_appstyle
#include "tst_appstyle.moc"
