#include "vaulttreenode.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

#include "foundation/textrules.h"

struct VaultTreeNode::Payload {
    Kind kind = Kind::folder;
    QString name;
    QString path;
    QList<VaultTreeNode> children;
    VaultNoteRef ref;
};

VaultTreeNode::VaultTreeNode(std::shared_ptr<const Payload> payload)
    : m_payload(std::move(payload))
{
}

VaultTreeNode VaultTreeNode::folder(const QString& name, const QString& path, const QList<VaultTreeNode>& children)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::folder;
    payload->name = name;
    payload->path = path;
    payload->children = children;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode VaultTreeNode::file(const VaultNoteRef& ref)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::file;
    payload->ref = ref;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode::Kind VaultTreeNode::kind() const
{
    return m_payload->kind;
}

const QString& VaultTreeNode::name() const
{
    return m_payload->name;
}

const QString& VaultTreeNode::path() const
{
    return m_payload->path;
}

const QList<VaultTreeNode>& VaultTreeNode::children() const
{
    return m_payload->children;
}

const VaultNoteRef& VaultTreeNode::ref() const
{
    return m_payload->ref;
}

QString VaultTreeNode::id() const
{
    if (isFolder())
        return QStringLiteral("dir:") + m_payload->path;
    return QStringLiteral("file:") + m_payload->ref.noteId;
}

namespace {

QList<QStringView> components(QStringView path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString joinedTail(const QList<QStringView>& parts)
{
    QString result;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (i > 1)
            result += u'/';
        result += parts[i];
    }
    return result;
}

// What one level gathers for one folder below it.
struct PendingFolder {
    QString name; // as first met
    QList<VaultNoteRef> refs;
    QStringList folders;
};

} // namespace

QList<VaultTreeNode> VaultTreeNode::buildTree(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    // Names and note ids are one when canonically equivalent; the first spelling met
    // stands for them.
    QHash<QString, qsizetype> folderIndex; // canonical name -> index into pending
    QList<PendingFolder> pending;
    const auto folderNamed = [&](QStringView name) -> PendingFolder& {
        const QString key = TextRules::canonical(name);
        auto it = folderIndex.constFind(key);
        if (it == folderIndex.cend()) {
            it = folderIndex.insert(key, pending.size());
            pending.append(PendingFolder{name.toString(), {}, {}});
        }
        return pending[*it];
    };

    QSet<QString> fileKeys;
    QList<VaultTreeNode> files;
    for (const VaultNoteRef& ref : refs) {
        const QList<QStringView> parts = components(ref.relativePath);
        if (parts.size() < 2) {
            if (fileKeys.contains(TextRules::canonical(ref.noteId)))
                continue;
            fileKeys.insert(TextRules::canonical(ref.noteId));
            files.append(VaultTreeNode::file(ref));
        } else {
            folderNamed(parts.first()).refs.append(ref);
        }
    }
    for (const QString& folder : folders) {
        const QList<QStringView> parts = components(folder);
        if (parts.isEmpty())
            continue;
        PendingFolder& entry = folderNamed(parts.first());
        if (parts.size() > 1)
            entry.folders.append(joinedTail(parts));
    }

    std::stable_sort(pending.begin(), pending.end(), [](const PendingFolder& a, const PendingFolder& b) {
        return TextRules::lessStandard(a.name, b.name);
    });

    QList<VaultTreeNode> result;
    result.reserve(pending.size() + files.size());
    for (const PendingFolder& entry : pending) {
        QList<VaultNoteRef> below;
        below.reserve(entry.refs.size());
        for (const VaultNoteRef& ref : entry.refs) {
            const QList<QStringView> parts = components(ref.relativePath);
            if (parts.size() < 2)
                continue;
            VaultNoteRef copy = ref;
            copy.relativePath = joinedTail(parts);
            below.append(copy);
        }
        result.append(VaultTreeNode::folder(entry.name, entry.name, buildTree(below, entry.folders)));
    }

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&collator](const VaultTreeNode& a, const VaultTreeNode& b) {
        return collator.compare(a.ref().title, b.ref().title) < 0;
    });
    result.append(files);
    return result;
}
