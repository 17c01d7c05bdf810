#pragma once

#include <QString>

class Dialogs;
class QWidget;

// The map file dialog that both campaign panels share. It remembers the file
// last accepted in it, and the filter it was accepted under, for the rest of
// the run.
class MapOpenDialog {
public:
    explicit MapOpenDialog(Dialogs& dialogs);

    // Shows the dialog on the file last accepted and returns the file-name part
    // of its file once it closes: the file just accepted, or after a cancel the
    // one accepted before (empty when there is none).
    QString chooseFileName(QWidget* parent);

    const QString& fileName() const { return fileName_; }

private:
    Dialogs& dialogs_;
    QString fileName_;
    QString filter_;
};
