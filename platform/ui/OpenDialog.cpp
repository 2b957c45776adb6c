/*
 * Runs a single reused modal file dialog, with FileName serving as both the starting selection and
 * the result.
 */
#include "platform/ui/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
    if (!dialog_) {
        // Qt's parent ownership deletes the dialog along with a non-null owner_.
        dialog_ = new QFileDialog(owner_);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    }
    if (!FileName.isEmpty()) {
        // For /a/b.txt the dialog opens in /a.
        dialog_->setDirectory(QFileInfo(FileName).absolutePath());
        dialog_->selectFile(FileName);
    }
    if (dialog_->exec() != QDialog::Accepted) return false;
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) return false;
    FileName = files.first();
    return true;
}
