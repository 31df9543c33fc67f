#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "conversion/mdfmtbridge.h"

class ExportButton;
class ExportSource;
class FilePicker;
class MarkdownDocument;
class QLabel;
class QProgressBar;
class QPushButton;

// The sheet in which the user exports the current document as HTML, PDF or DOCX. Each
// button converts the document's Markdown through the conversion library, asks for a
// destination (the save dialog opens in the folder DialogFolder names: beside the note,
// else where the last export went, else home) and writes the bytes there atomically (the old file, if any, is replaced
// only once the new one is complete). A successful write closes the sheet; so does the
// cancel button (or Escape).
//
// The presenter shows it window-modal while its own flag (the workspace's
// showExportPanel) is true and clears that flag when isPresentedChanged(false) comes;
// it may delete the panel then only with deleteLater(). Main thread only.
class ExportPanel : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)

public:
    static constexpr int panelWidth = 400;
    static constexpr int spacing = 20;

    // Without a picker the desktop's save dialog asks.
    ExportPanel(std::shared_ptr<MarkdownDocument> document, std::shared_ptr<FilePicker> picker = nullptr,
                QWidget* parent = nullptr);
    ~ExportPanel() override;

    bool isPresented() const { return m_isPresented; }
    // Setting it to false closes the sheet.
    void setIsPresented(bool isPresented);
    // A conversion or its save dialog is under way; the progress indicator shows. It
    // stays on while any conversion started by a press is still running.
    bool isExporting() const { return m_isExporting; }
    // The last error message, shown in red below the buttons.
    const std::optional<QString>& exportError() const { return m_exportError; }

    const std::shared_ptr<MarkdownDocument>& document() const { return m_document; }
    // The folder of the vault the presenting window has open: the save dialog opens there
    // for a document without a file.
    void setVaultFolder(const std::optional<QString>& folder) { m_vaultFolder = folder; }
    const QList<ExportButton*>& exportButtons() const { return m_buttons; }

    // The three button actions. HTML converts at once; PDF and DOCX convert on a worker
    // thread (BackgroundExport) while the indicator shows, and their save dialog opens
    // on the main thread once the bytes are there, unless the panel has been deleted
    // meanwhile. Each press exports the document's text as it is at the press, without
    // its front matter and titled as ExportSource says.
    void exportToHTML();
    void exportToPDF();
    void exportToDOCX();

    // Cancel, Escape and the window's close button.
    void reject() override;

signals:
    void isPresentedChanged(bool isPresented);
    void isExportingChanged(bool isExporting);
    void exportErrorChanged();

private:
    void exportLater(MdfmtBridge::ExportFormat format, const QString& mimeType, const QString& extension,
                     const QString& failureKey);
    ExportSource exportSource() const;
    void savePanel(const QByteArray& data, const QString& mimeType, const QString& extension);
    void setIsExporting(bool isExporting);
    void setExportError(const std::optional<QString>& error);
    void retranslate();
    void updateDocumentTitle();

    static QStringList nameFilters(const QString& mimeType, const QString& extension);

    std::shared_ptr<MarkdownDocument> m_document;
    std::optional<QString> m_vaultFolder;
    std::shared_ptr<FilePicker> m_picker;
    bool m_isPresented = true;
    bool m_isExporting = false;
    int m_runningConversions = 0;
    std::optional<QString> m_exportError;

    QLabel* m_title = nullptr;
    QLabel* m_documentTitle = nullptr;
    QList<ExportButton*> m_buttons;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
};
