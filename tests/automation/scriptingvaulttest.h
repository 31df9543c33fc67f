#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "settings/vaultenumerationmode.h"
#include "workspace/workspaceviewmodel.h"

// The base of the scripting tests: a folder "Vault" in a temporary root, opened in a
// workspace of its own, and the document the scripting calls act on.
class ScriptingVaultTest : public QObject {
protected:
    QTemporaryDir m_root;
    QString m_vault;
    std::unique_ptr<WorkspaceViewModel> m_model;

    // Opens the vault folder (which the test has made) in a new workspace.
    void openVault()
    {
        m_model = std::make_unique<WorkspaceViewModel>();
        m_model->openVault(m_vault, VaultEnumerationMode::lazyTree);
    }

    // Shows the text as a new document of the workspace.
    void showText(const QString& text)
    {
        m_model->createNewDocument();
        m_model->updateContent(text);
    }
};
