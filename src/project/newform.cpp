/*
 * Builds a fixed-size dialog with four check boxes and turns their state into the lines of a
 * project file. Accept hands the whole form to the project commands, which read those lines and,
 * once the project is open, call the Cancel handler to hide and reset the form. Closing from the
 * window system takes the same Cancel path.
 */
#include "project/newform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "project/project_commands.h"
#include "ui/command.h"
#include "ui/forms.h"

namespace {

// The buttons share one row: the one at left 192 ends at 267, 8 pixels inside the 275 wide window,
// and the one at 112 ends at 187, 5 pixels before it.
QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 136, 75, 25);
    return button;
}

QCheckBox* addCheckBox(QWidget* parent, const char* name, const QString& caption, int top) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(8, top, 257, 17);
    return box;
}

}  // namespace

TnewForm::TnewForm(ProjectCommands& commands, Dialogs& dialogs)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      commands_(commands) {
    setObjectName(QStringLiteral("newForm"));
    setWindowTitle(QStringLiteral("New scenario"));
    setFont(formFont());
    setFixedSize(275, 169);
    keepOnlyTheTitle(this);

    auto* label1 = new QLabel(QStringLiteral("Include in your project:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(8, 8);

    // Created in tab order, so the focus chain follows it.
    QPushButton* acceptBtn = addButton(this, "acceptBtn", QStringLiteral("Accept"), 192);
    battleCheck_ = addCheckBox(this, "battleCheck",
                               QStringLiteral("Tiberian Sun scenario file (battle.ini)"), 32);
    battlefsCheck_ = addCheckBox(this, "battlefsCheck",
                                 QStringLiteral("Firestorm scenario file (battlefs.ini)"), 56);
    missionCheck_ =
        addCheckBox(this, "missionCheck",
                    QStringLiteral("Tiberian Sun mission briefing file (mission.ini)"), 80);
    mission1Check_ =
        addCheckBox(this, "mission1Check",
                    QStringLiteral("Firestorm mission briefing file (mission1.ini)"), 104);
    QPushButton* cancelBtn = addButton(this, "cancelBtn", QStringLiteral("Cancel"), 112);
    // The mission briefing files cannot be edited, so a project never includes them.
    missionCheck_->setEnabled(false);
    // No code here checks these two boxes, so their project lines stay kNotIncluded.
    mission1Check_->setEnabled(false);

    connectCommand(acceptBtn, &QPushButton::clicked, dialogs, [this] { return acceptBtnClick(); });
    connectCommand(cancelBtn, &QPushButton::clicked, dialogs, [this] { return cancelBtnClick(); });
    connectDialogKeys(this, cancelBtn);

    centreOnScreen(this);
}

void TnewForm::closeEvent(QCloseEvent* event) {
    // The window system's close acts as Cancel, which hides the window.
    event->ignore();
    // Only a close that comes from the window system is spontaneous. A close() call from the
    // program is ignored and changes nothing.
    if (event->spontaneous()) {
        [[maybe_unused]] const rv2::Status cancelled = cancelBtnClick();
    }
}

// If the user backs out of a question in accept, the form stays open with its boxes as they were.
rv2::Status TnewForm::acceptBtnClick() {
    return commands_.accept(*this);
}

// Unchecking loses the choice, so projectLines must be read before this runs.
rv2::Status TnewForm::cancelBtnClick() {
    hide();
    for (QCheckBox* box : {battleCheck_, battlefsCheck_, missionCheck_, mission1Check_}) {
        box->setChecked(false);
    }
    return {};
}

// The order matters, as accept tests the first two lines by position. With only battleCheck_
// checked, the result is kBattleFile followed by three kNotIncluded lines.
rv2::ProjectLines TnewForm::projectLines() const {
    const auto line = [](const QCheckBox* box, std::string_view file) {
        return std::string(box->isChecked() ? file : rv2::kNotIncluded);
    };
    return {line(battleCheck_, rv2::kBattleFile), line(battlefsCheck_, rv2::kBattleFsFile),
            line(missionCheck_, rv2::kMissionFile), line(mission1Check_, rv2::kMission1File)};
}
