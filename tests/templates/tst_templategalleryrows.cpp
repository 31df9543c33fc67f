#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include "templates/templategallerymodel.h"
#include "templates/templategalleryrowdelegate.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templategalleryrows {

using namespace Qt::StringLiterals;

// The rows of the template gallery as they are drawn: a row's language flag is a flag in
// its colours, not the empty box of a character no installed font has.
class TestTemplateGalleryRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void flagsAreDrawnInColour_data();
    void flagsAreDrawnInColour();
};

void TestTemplateGalleryRows::flagsAreDrawnInColour_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& code : {u"de"_s, u"en"_s, u"fr"_s, u"es"_s, u"it"_s, u"ru"_s})
        QTest::newRow(qPrintable(code)) << code;
}

void TestTemplateGalleryRows::flagsAreDrawnInColour()
{
    QFETCH(QString, language);
    QStandardItemModel model;
    auto* item = new QStandardItem(u"Plain title"_s);
    item->setData(TemplateGalleryModel::localeFlag(language), TemplateGalleryRowDelegate::flagRole);
    item->setData(u"A description"_s, TemplateGalleryRowDelegate::descriptionRole);
    model.appendRow(item);
    QListView list;
    list.setModel(&model);
    TemplateGalleryRowDelegate delegate;

    // Drawn unselected on a grey palette: every text of the row is grey, so anything
    // coloured is the flag.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.state = QStyle::State_Enabled;
    QPalette grey;
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        grey.setColor(role, QColor(240, 240, 240));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::PlaceholderText})
        grey.setColor(role, QColor(40, 40, 40));
    option.palette = grey;
    const QModelIndex index = model.index(0, 0);
    option.rect = QRect(QPoint(0, 0), QSize(320, delegate.sizeHint(option, index).height()));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }

    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.hsvSaturation() > 100 && pixel.value() > 60)
                ++coloured;
        }
    QVERIFY2(coloured >= 20, qPrintable(u"%1 coloured pixels"_s.arg(coloured)));
}

QUILLMERE_TEST_MAIN(TestTemplateGalleryRows)
} // namespace tst_templategalleryrows
#include "tst_templategalleryrows.moc"
