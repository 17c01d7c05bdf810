#pragma once

#include <QMainWindow>
#include <memory>

#include "core/result.h"
#include "core/settings_store.h"
#include "project/project_host.h"
#include "ui/dialogs.h"

class AppWindows;
class BattleFsPanel;
class BattlePanel;
class MapOpenDialog;
class ProjectCommands;
class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

// The main window: menus, tool bar, hint bar and the room for the campaign
// panels. It holds the open project for the project commands. Command handlers
// return what they failed with; the error box shows it.
class Trv2Form : public QMainWindow, public ProjectHost {
    Q_OBJECT

public:
    Trv2Form(rv2::SettingsStore& store, Dialogs& dialogs, const AppWindows& windows);
    ~Trv2Form() override;

    // Shows or hides the two bars, and sets their pop-up check marks, as the stored
    // flags say; a flag that cannot be read leaves its bar as it is.
    void applyStoredBars();

    // Opening a panel: also run by the project commands, and by the panels after
    // a save or a removal.
    rv2::Status tbEditTSClick();
    rv2::Status tbEditFSClick();

    BattlePanel* battlePanel() const { return battlePanel_; }
    BattleFsPanel* battlefsPanel() const { return battlefsPanel_; }
    ProjectCommands& projectCommands() const { return *projectCommands_; }

    QAction* Quickruntoolbar1() const { return Quickruntoolbar1_; }
    QAction* Hinttoolbar1() const { return Hinttoolbar1_; }

    // ProjectHost
    QWidget* hostWindow() override { return this; }
    // The full path of the open project file as chosen in a file dialog; empty at
    // start-up. Nothing clears it: after Close it still names the last project.
    QString projectPath() const override { return projectPath_; }
    void setProjectPath(const QString& path) override { projectPath_ = path; }
    void showProjectCaption(const QString& projectPath) override;
    bool editorEnabled(Editor editor) const override;
    void setEditorEnabled(Editor editor, bool enabled) override;
    rv2::Status openEditor(Editor editor) override;
    void setPanelVisible(Editor editor, bool visible) override;
    QString campaignName(Editor editor) const override;
    rv2::Status saveCampaign(Editor editor) override;
    void clearPanelForClose(Editor editor) override;
    bool closeProjectEnabled() const override;
    void setSaveAsAndCloseEnabled(bool enabled) override;
    void enableApplyAndRemove() override;
    QTimer& autosaveTimer() override { return *autosaveTimer_; }
    int autosaveMinutes() const override;
    int autosaveIntervalMs() const override;
    void showEditorSettings() override;
    void showNewScenario() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    rv2::Status newProjClick();
    rv2::Status tbApplyChangesClick();
    rv2::Status tbRemoveChangesClick();

    rv2::Status Createnewscenariofile1Click();
    rv2::Status Saveprojectas1Click();
    rv2::Status Loadscenariofile1Click();
    rv2::Status Closeproject1Click();
    rv2::Status Quit1Click();
    rv2::Status ApplytoTiberianSun1Click();
    rv2::Status Removechanges1Click();
    rv2::Status RunTiberianSun1Click();
    rv2::Status Showsettingswindow1Click();
    rv2::Status Viewsettings1Click();
    rv2::Status Helptopics1Click();
    rv2::Status AboutRavelin21Click();

    rv2::Status Quickruntoolbar1Click();
    rv2::Status Hinttoolbar1Click();

    rv2::Status FormClose();
    rv2::Status autosaveTimerTimer();

private:
    void createToolBar();
    void createHintBar();
    void createMainMenu();
    void createViewPopup();
    void connectViewPopupItem(QAction* item, rv2::Status (Trv2Form::*handler)());
    QToolButton* addToolButton(const char* name, const QString& image, const QString& hint,
                               int left, rv2::Status (Trv2Form::*handler)());
    QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption,
                         const QKeySequence& shortcut, rv2::Status (Trv2Form::*handler)());
    // Flips a bar and its check mark, then stores the new state under `flag`.
    rv2::Status toggleBar(QAction* item, QWidget* bar, std::string_view flag);
    QToolButton* editButton(Editor editor) const;

    rv2::SettingsStore& store_;
    Dialogs& dialogs_;
    const AppWindows& windows_;

    QToolBar* ToolBar_ = nullptr;
    QToolButton* tbEditTS_ = nullptr;
    QToolButton* tbEditFS_ = nullptr;
    QToolButton* tbApplyChanges_ = nullptr;
    QToolButton* tbRemoveChanges_ = nullptr;
    QFrame* tipsPanel_ = nullptr;
    QAction* Saveprojectas1_ = nullptr;
    QAction* Closeproject1_ = nullptr;
    QMenu* ViewPopup_ = nullptr;
    QAction* Quickruntoolbar1_ = nullptr;
    QAction* Hinttoolbar1_ = nullptr;
    QTimer* autosaveTimer_ = nullptr;
    QString projectPath_;
    std::unique_ptr<MapOpenDialog> mapOpenDialog_;
    BattlePanel* battlePanel_ = nullptr;
    BattleFsPanel* battlefsPanel_ = nullptr;
    ProjectCommands* projectCommands_ = nullptr;
};
