#pragma once

#include <QWidget>

#include "core/project_file.h"
#include "core/result.h"
#include "ui/dialogs.h"

class ProjectCommands;
class QCheckBox;
class QCloseEvent;

// The New scenario dialog: which scenario files a new project includes.
class TnewForm : public QWidget {
    Q_OBJECT

public:
    TnewForm(ProjectCommands& commands, Dialogs& dialogs);

    // Hides the window and unchecks every box; also the end of Accept.
    rv2::Status cancelBtnClick();

    // The four project file lines the boxes stand for: a checked box gives its
    // file name, an unchecked one "null".
    rv2::ProjectLines projectLines() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    rv2::Status acceptBtnClick();

private:
    ProjectCommands& commands_;
    QCheckBox* battleCheck_;
    QCheckBox* battlefsCheck_;
    QCheckBox* missionCheck_;
    QCheckBox* mission1Check_;
};
