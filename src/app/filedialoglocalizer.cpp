#include "filedialoglocalizer.h"

#include "settings/l10n.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

namespace {

QLocale interfaceLocale()
{
    return QLocale(L10n::localizedTableCode().value_or(QStringLiteral("en")));
}

// Qt's translations lack the word in most of the interface languages.
QString folderKind()
{
    return L10n::f(QStringLiteral("window.file_panel.folder_kind"));
}

// The kind of a file by its name's ending: the kinds this program reads and writes by
// name, any other as "<ENDING> file". (Qt's list takes the system's descriptions, which
// are in the desktop's language.)
QString fileKind(const QString& suffix)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("md"), QStringLiteral("window.file_panel.markdown_kind")},
        {QStringLiteral("markdown"), QStringLiteral("window.file_panel.markdown_kind")},
        {QStringLiteral("txt"), QStringLiteral("window.file_panel.text_kind")},
        {QStringLiteral("json"), QStringLiteral("window.file_panel.json_kind")},
        {QStringLiteral("docx"), QStringLiteral("window.file_panel.docx_kind")},
        {QStringLiteral("xlsx"), QStringLiteral("window.file_panel.xlsx_kind")},
    };
    if (suffix.isEmpty())
        return L10n::f(QStringLiteral("window.file_panel.file_kind"));
    if (const auto found = named.constFind(suffix.toLower()); found != named.constEnd())
        return L10n::f(*found);
    return L10n::f(QStringLiteral("window.file_panel.file_kind_format"), {suffix.toUpper()});
}

// The columns of QFileSystemModel.
enum Column { nameColumn = 0, sizeColumn = 1, typeColumn = 2, dateColumn = 3 };

class LocalizedFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() == nameColumn)
            return QIdentityProxyModel::data(index, role);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        const QLocale locale = interfaceLocale();
        switch (index.column()) {
        case sizeColumn:
            return info.isDir() ? QString() : locale.formattedDataSize(files->size(source));
        case typeColumn: return info.isDir() ? folderKind() : fileKind(info.suffix());
        case dateColumn:
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Wide enough for the title and for the widest of the given values, with the padding
// the header and the cells draw around their text.
int columnWidth(const QHeaderView& header, int column, const QStringList& values, const QFontMetrics& cells)
{
    const QString title = header.model()->headerData(column, Qt::Horizontal).toString();
    int width = header.fontMetrics().horizontalAdvance(title) + 32; // sort arrow and margins
    for (const QString& value : values)
        width = std::max(width, cells.horizontalAdvance(value) + 16);
    return width;
}

// The sidebar of places wide enough for its longest name in the interface language
// ("Ordinateur", "Компьютер"): Qt keeps the width it had in the last dialog, in
// whatever language that one spoke.
void fitSidebar(QFileDialog& dialog)
{
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!sidebar || !splitter || splitter->count() < 2 || splitter->indexOf(sidebar) != 0 || !sidebar->model())
        return;
    const int needed = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 4;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes.constFirst() >= needed)
        return;
    // The room comes from the list of files, which keeps the most of it.
    const int total = sizes[0] + sizes[1];
    const int width = std::min(needed, total - splitter->widget(1)->minimumSizeHint().width());
    if (width <= sizes[0])
        return;
    sizes[0] = width;
    sizes[1] = total - width;
    splitter->setSizes(sizes);
}

} // namespace

void FileDialogLocalizer::install()
{
    static FileDialogLocalizer* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new FileDialogLocalizer(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool FileDialogLocalizer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(watched))
            localize(*dialog);
    return QObject::eventFilter(watched, event);
}

void FileDialogLocalizer::localize(QFileDialog& dialog)
{
    const QLocale locale = interfaceLocale();
    dialog.setLocale(locale);
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return; // the desktop's own dialog
    fitSidebar(dialog);
    if (!dialog.proxyModel())
        dialog.setProxyModel(new LocalizedFileList(&dialog));
    QHeaderView* header = list->header();
    const QFontMetrics cells = list->fontMetrics();
    const QDateTime sample(QDate(2026, 12, 28), QTime(23, 58));
    header->resizeSection(sizeColumn, columnWidth(*header, sizeColumn, {locale.formattedDataSize(999'900'000)}, cells));
    header->resizeSection(
        typeColumn,
        columnWidth(*header, typeColumn,
                    {folderKind(), fileKind(QStringLiteral("md")), fileKind(QStringLiteral("txt")),
                     fileKind(QStringLiteral("docx")), fileKind(QStringLiteral("xlsx"))},
                    cells));
    header->resizeSection(dateColumn,
                          columnWidth(*header, dateColumn, {locale.toString(sample, QLocale::ShortFormat)}, cells));
    // The name takes what is left, at least room for its title and a name of some
    // length: the dialog grows when the other columns leave less.
    const int nameWidth = std::max(columnWidth(*header, nameColumn, {}, cells), cells.averageCharWidth() * 28);
    const int rest = list->viewport()->width() - header->sectionSize(sizeColumn) - header->sectionSize(typeColumn)
        - header->sectionSize(dateColumn);
    if (rest < nameWidth) {
        int width = dialog.width() + nameWidth - rest;
        if (const QScreen* screen = dialog.screen())
            width = std::min(width, screen->availableGeometry().width());
        dialog.resize(width, dialog.height());
    }
    header->resizeSection(nameColumn, std::max(nameWidth, rest));
}
