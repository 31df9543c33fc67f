/*
 * Turns a path handed over by the desktop into a new, empty file and opens it.
 * createNewMarkdownFile settles the folder and answers its caller at once; promptAndCreate runs
 * later from the event loop, asks for a name, makes a path of it with resolveTarget, creates the
 * file unless it is there, and hands the path to m_open. The question and the error alert go
 * through m_prompt and m_presentError, which start out as the two modal dialogs at the end.
 */
#include "newfileservice.h"

#include "applog.h"
#include "foundation/isolatedtext.h"
#include "foundation/safefileops.h"
#include "settings/fileerrorwording.h"
#include "settings/l10n.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The dialogs are only the defaults: setPrompt and setErrorPresenter swap them, so the whole path
// can run without a window.
NewFileService::NewFileService(std::function<void(const QString&)> open, QObject* parent)
    : QObject(parent)
    , m_open(std::move(open))
    , m_prompt(&NewFileService::askForName)
    , m_presentError(&NewFileService::showError)
{
}

std::optional<QString> NewFileService::createNewMarkdownFile(const QStringList& paths)
{
    const std::optional<QString> folder = resolveFolder(paths);
    if (!folder)
        return L10n::f(QStringLiteral("Kein Ordner aus dem Finder gewählt."));
    // The name dialog blocks in an event loop of its own. Started from a zero timer, it lets the
    // caller have its answer first; the timer is dropped if this object is gone by then.
    QPointer<NewFileService> guard(this);
    const QString chosen = *folder;
    QTimer::singleShot(0, this, [guard, chosen] {
        if (guard)
            guard->promptAndCreate(chosen);
    });
    return std::nullopt;
}

void NewFileService::promptAndCreate(const QString& folder)
{
    const std::optional<QString> name = m_prompt(folder, proposedName(folder));
    if (!name)
        return;
    // An unusable name ends the request like a cancelled one: nothing is created or opened.
    const std::optional<QString> target = resolveTarget(folder, *name);
    if (!target)
        return;
    if (!QFileInfo::exists(*target)) {
        const auto created = SafeFileOps::createFileExclusively(*target);
        // A file that appeared meanwhile is opened as it is, never replaced.
        if (!created && created.error().code != EEXIST) {
            qCWarning(lcApp).noquote() << "Could not create" << *target << ":" << created.error().message;
            m_presentError(*target, FileErrorWording::of(created.error()));
            return;
        }
    }
    m_open(*target);
}

std::optional<QString> NewFileService::resolveFolder(const QStringList& paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    const QString path = paths.first();
    // A relative path would be resolved against this process's working directory, which need not
    // be the caller's.
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(u'\0')))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    // For /home/a/notes/x.md this gives /home/a/notes. Links in the path stay as written, since
    // cleanPath only tidies the text.
    return QDir::cleanPath(info.absolutePath());
}

QString NewFileService::proposedName(const QString& folder)
{
    const QDir dir(folder);
    QString name = QStringLiteral("untitled.md");
    // exists() follows links and says no when the target is missing, so isSymLink() is asked too
    // and such a name also counts as taken. With "untitled.md" and "untitled 2.md" present, the
    // loop ends at "untitled 3.md".
    for (int n = 2; QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink(); ++n)
        name = QStringLiteral("untitled %1.md").arg(n);
    return name;
}

std::optional<QString> NewFileService::resolveTarget(const QString& folder, const QString& rawName)
{
    QString name = rawName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("untitled.md");
    // The lower-case copy serves only the comparison: "Plan.TXT" stays as typed, "plan.v2" becomes
    // "plan.v2.md".
    const QString lower = name.toLower();
    if (!lower.endsWith(u".md") && !lower.endsWith(u".markdown") && !lower.endsWith(u".txt"))
        name += QStringLiteral(".md");
    // A slash would let the name lead out of the chosen folder.
    if (name.contains(u'/') || name.contains(QChar(u'\0')))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

std::optional<QString> NewFileService::askForName(const QString& folder, const QString& proposed)
{
    QDialog dialog;
    dialog.setWindowTitle(L10n::f(QStringLiteral("Neue Quillmere-Datei")));
    auto* column = new QVBoxLayout(&dialog);
    auto* message = new QLabel(L10n::f(QStringLiteral("Neue Quillmere-Datei")), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    column->addWidget(new QLabel(IsolatedText::sentence(L10n::f(QStringLiteral("Dateiname für die neue Datei in „%@“:"),
                                                                {IsolatedText::name(QFileInfo(folder).fileName())})),
                                 &dialog));
    auto* field = new QLineEdit(proposed, &dialog);
    field->setPlaceholderText(proposed);
    field->setMinimumWidth(320);
    field->selectAll();
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* create = buttons->addButton(L10n::f(QStringLiteral("Erstellen")), QDialogButtonBox::AcceptRole);
    buttons->addButton(L10n::f(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
    create->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text goes back as typed; resolveTarget deals with outer spaces and an empty field.
    return field->text();
}

void NewFileService::showError(const QString& file, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    IsolatedText::sentence(L10n::f(QStringLiteral("Datei konnte nicht erstellt werden"))),
                    QMessageBox::Ok);
    box.setInformativeText(
        IsolatedText::sentence(IsolatedText::name(QFileInfo(file).fileName()) + QStringLiteral(": ") + message));
    box.exec();
}
