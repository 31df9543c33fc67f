#include "aboutbox.h"

#include "foundation/infoplist.h"
#include "settings/l10n.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QJsonObject>
#include <QPixmap>
#include <QSpacerItem>

namespace AboutBox {

int widthForTitle(const QString& title, const QFont& font)
{
    // Window managers draw titles in their own, often bold and larger, face: the title is
    // measured bold and a quarter wider, with about 160 pixels for the icon and the
    // minimise, maximise and close buttons.
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) * 5 / 4 + 160;
}

std::unique_ptr<QMessageBox> create(QWidget* parent)
{
    const QJsonObject& info = InfoPlist::dictionary();
    const QJsonValue shortVersion = info.value(QStringLiteral("CFBundleShortVersionString"));
    const QJsonValue build = info.value(QStringLiteral("CFBundleVersion"));
    const QString version = L10n::f(QStringLiteral("app.about.version"),
                                    {shortVersion.isString() ? shortVersion.toString() : QStringLiteral("1.0")});
    const QString buildText =
        L10n::f(QStringLiteral("app.about.build"), {build.isString() ? build.toString() : QStringLiteral("1")});
    const QString title = L10n::f(QStringLiteral("app.scrivletapp.about_tier"), {QStringLiteral("Quillmere")});
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, QStringLiteral("Quillmere"), QMessageBox::Ok,
                                             parent);
    box->setInformativeText(version + u'\n' + buildText);
    QPixmap icon(QStringLiteral(":/icons/quillmere-appicon.png"));
    if (icon.isNull())
        icon = QApplication::windowIcon().pixmap(64, 64);
    if (!icon.isNull())
        box->setIconPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A message box sizes itself to its texts and takes no minimum width; a spacer across
    // its grid widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(widthForTitle(title, box->font()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

} // namespace AboutBox
