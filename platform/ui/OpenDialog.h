#pragma once
#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

// A file-open dialog for one existing file, with no filter, no initial folder and no title. The
// same dialog serves every caller that shares it, and the file picked last is offered again the
// next time it opens.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* owner);
    // Runs the dialog modally; true when a file was picked, FileName then holding its full path.
    // On cancel FileName stays as it was.
    bool Execute();
    QString FileName;

private:
    QWidget* owner_;
    QFileDialog* dialog_ = nullptr;  // made on first use
};
