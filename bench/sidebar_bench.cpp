// sidebar_bench [folder]: times the vault sidebar's file tree: building and showing the
// tree of a 20,000-note indexed vault, and opening one folder of it. Beside each, in the
// same run, the baseline: a bare QTreeView over a QStandardItemModel of the same rows.
// With a folder, the same for that folder opened as an indexed vault, directly and
// through a symbolic link.
//
// Budgets: building and showing the tree under 200 ms; opening a folder under 16 ms.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "panels/vaulttreemodel.h"
#include "panels/vaulttreeview.h"
#include "settings/appsettings.h"
#include "vault/searchindex.h"
#include "vault/vaulttreenode.h"
#include "workspace/workspaceviewmodel.h"

namespace {

// Takes its values by copy, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: 1, 2, 3, 4 gives 3. No values gives 0, which print() uses to
// leave a line out.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The two lists that measure() hands to a model: notes by path, and folders by path relative to
// the vault.
struct Vault {
    QList<VaultNoteRef> notes;
    QStringList folders;
};

// 100 folders of 10 subfolders of 20 notes each: 20,000 notes, 1,100 folders.
Vault synthetic()
{
    Vault v;
    for (int f = 0; f < 100; ++f) {
        // The number is padded to three digits, so that sorting by name keeps the numeric order:
        // "Folder 007" comes before "Folder 010".
        const QString top = QStringLiteral("Folder %1").arg(f, 3, 10, QChar(u'0'));
        v.folders << top;
        for (int s = 0; s < 10; ++s) {
            const QString sub = top + QStringLiteral("/Sub %1").arg(s);
            v.folders << sub;
            for (int n = 0; n < 20; ++n) {
                // All three counters go into the title, so no two notes share one: 3, 4 and 5 give
                // "Folder 003/Sub 4/Note 3-4-5.md".
                const QString title = QStringLiteral("Note %1-%2-%3").arg(f).arg(s).arg(n);
                const QString rel = sub + u'/' + title + u".md"_qs;
                v.notes << VaultNoteRef{u"path:"_qs + rel, title, rel, u"/vault/"_qs + rel};
            }
        }
    }
    return v;
}

// Copies the node tree depth first into standard items. appendRow() passes ownership of each item
// to its parent, so the model frees them all.
void addStandard(QStandardItem* parent, const QList<VaultTreeNode>& nodes)
{
    for (const VaultTreeNode& node : nodes) {
        auto* item = new QStandardItem(node.isFolder() ? node.name() : node.ref().title);
        parent->appendRow(item);
        if (node.isFolder())
            addStandard(item, node.children());
    }
}

// Pending events, such as the show and the layout, are handled first; repaint() then draws at once
// instead of posting an update, so the drawing falls inside the timed stretch.
void paint(QTreeView* tree)
{
    QCoreApplication::processEvents();
    tree->viewport()->repaint();
}

// Medians in milliseconds; the Base fields belong to the bare tree view. An expand of 0 means that
// no folder was opened.
struct Figures {
    double build = 0, buildBase = 0, expand = 0, expandBase = 0;
    int rows = 0;
};

// Each run starts with a fresh model and fresh views, and times both trees on the same rows, so
// that the load of the machine weighs on both alike.
Figures measure(const QList<VaultNoteRef>& notes, const QStringList& folders, const QString& vaultPath, int runs)
{
    Figures f;
    std::vector<double> build, base, expand, expandBase;
    for (int run = 0; run < runs; ++run) {
        WorkspaceViewModel model;
        VaultDescriptor vault = VaultDescriptor::from(vaultPath, VaultEnumerationMode::indexedVault);
        vault.enumerationMode = VaultEnumerationMode::indexedVault;
        model.setActiveVault(vault);
        model.setVaultNotes(notes);
        model.setVaultFolders(folders);
        // Lets events queued by the setters run before the clock starts.
        QCoreApplication::processEvents();

        // Declared outside the timed work, so that the view stays for the folder steps and its
        // destruction is not timed. It goes before the model it points to.
        std::unique_ptr<VaultTreeView> view;
        build.push_back(ms([&] {
            view = std::make_unique<VaultTreeView>(&model);
            view->resize(280, 900);
            view->show();
            paint(view->treeView());
        }));
        f.rows = view->model()->itemCount();

        // The baseline: the rows built as standard items (from the same tree of nodes,
        // which the timing includes as ours does), shown in a bare tree view.
        std::unique_ptr<QStandardItemModel> standard;
        // Declared after its model, so it is destroyed first.
        std::unique_ptr<QTreeView> bare;
        base.push_back(ms([&] {
            standard = std::make_unique<QStandardItemModel>();
            addStandard(standard->invisibleRootItem(), VaultTreeNode::buildTree(notes, folders));
            bare = std::make_unique<QTreeView>();
            bare->setHeaderHidden(true);
            bare->setUniformRowHeights(true);
            bare->setModel(standard.get());
            bare->resize(280, 900);
            bare->show();
            paint(bare.get());
        }));

        // Open three folders in turn, each with its rows painted.
        for (int i = 0; i < 3 && i < view->model()->rowCount(); ++i) {
            // Spreads the picks over the top level: 100 rows give 0, 7 and 14; 5 rows give 0, 2
            // and 4. A row that is a note is skipped.
            const QModelIndex folder = view->model()->index(i * 7 % view->model()->rowCount(), 0);
            if (!view->model()->item(folder)->isFolder())
                continue;
            expand.push_back(ms([&] {
                view->clickRow(folder);
                paint(view->treeView());
            }));
            // Matching by row number compares the same folder as long as both trees list the top
            // level in the same order.
            const QModelIndex same = standard->index(folder.row(), 0);
            expandBase.push_back(ms([&] {
                bare->expand(same);
                paint(bare.get());
            }));
            // Closing is untimed, and lets the next folder open in a collapsed tree on both sides.
            view->clickRow(folder); // closed again
            bare->collapse(same);
        }
    }
    f.build = median(build);
    f.buildBase = median(base);
    f.expand = median(expand);
    f.expandBase = median(expandBase);
    return f;
}

void print(const char* name, const Figures& f, int notes)
{
    std::printf("%s: %d notes, %d rows\n", name, notes, f.rows);
    std::printf("  build and show the tree: %8.2f ms   bare QTreeView: %8.2f ms   ratio %.2fx   (budget 200 ms)\n",
                f.build, f.buildBase, f.buildBase > 0 ? f.build / f.buildBase : 0.0);
    if (f.expand > 0)
        std::printf("  open a folder:           %8.2f ms   bare QTreeView: %8.2f ms   ratio %.2fx   (budget 16 ms)\n",
                    f.expand, f.expandBase, f.expandBase > 0 ? f.expand / f.expandBase : 0.0);
}

// Pumps events until the build reports no progress and notes have arrived, for at most 60 seconds.
// The result tells whether there are notes; a folder without them takes the whole wait.
bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    QElapsedTimer waited;
    waited.start();
    while ((model.indexBuildProgress() || model.vaultNotes().isEmpty()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !model.vaultNotes().isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    // The platform and the XDG folders are set before QApplication is constructed, since it picks
    // its platform plugin then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_qs).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_qs).toLocal8Bit());
    QApplication app(argc, argv);
    SearchIndex::shared().disable();

    const Vault v = synthetic();
    // The notes are handed straight to the model, so no scan of "/vault" is started here.
    print("synthetic vault", measure(v.notes, v.folders, u"/vault"_qs, 5), int(v.notes.size()));

    if (argc > 1) {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        for (const bool throughLink : {false, true}) {
            QString path = folder;
            if (throughLink) {
                path = home.filePath(u"linked-vault"_qs);
                if (!QFile::link(folder, path)) {
                    std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
                    return 1;
                }
            }
            WorkspaceViewModel model;
            // Set before the vault is opened, so that the scan runs under the raised cap.
            AppSettings::shared().setVaultScanFileCap(1000000);
            if (!openIndexed(model, path)) {
                std::fprintf(stderr, "no notes found in %s\n", qPrintable(path));
                return 1;
            }
            // This model supplies the lists; measure() builds its own models from them.
            print(throughLink ? "folder through a symbolic link" : "folder",
                  measure(model.vaultNotes(), model.vaultFolders(), path, 5), int(model.vaultNotes().size()));
        }
    }
    // Going over a budget does not change the exit code; a failed link or a folder without notes
    // returns 1.
    return 0;
}
