#pragma once

#include <QString>

#include "core/result.h"

class QTimer;
class QWidget;

// What the project commands need of the main window, which holds the open
// project: the current project path, the caption, the two campaign editors
// (their panels, and their buttons whose enabled states say which files the
// project includes), the enabled states of the project commands, the auto-save
// timer and the working copy of the settings.
class ProjectHost {
public:
    enum class Editor { TiberianSun, Firestorm };

    // The window that the project's file dialogs belong to.
    virtual QWidget* hostWindow() = 0;

    virtual QString projectPath() const = 0;
    virtual void setProjectPath(const QString& path) = 0;
    // The application title, followed by " - " and the project's file name
    // when the path is not empty.
    virtual void showProjectCaption(const QString& projectPath) = 0;

    // The editor button's enabled state: whether the project includes its file.
    virtual bool editorEnabled(Editor editor) const = 0;
    virtual void setEditorEnabled(Editor editor, bool enabled) = 0;
    // The editor button's command: shows its panel and lists its campaigns.
    virtual rv2::Status openEditor(Editor editor) = 0;
    virtual void setPanelVisible(Editor editor, bool visible) = 0;
    // The name in the panel's name box.
    virtual QString campaignName(Editor editor) const = 0;
    // The panel's "Save current campaign".
    virtual rv2::Status saveCampaign(Editor editor) = 0;
    // Empties the panel's name box and fields and hides it; the CD row stays.
    virtual void clearPanelForClose(Editor editor) = 0;

    // "Save project as..." and "Close project" change together.
    virtual bool closeProjectEnabled() const = 0;
    virtual void setSaveAsAndCloseEnabled(bool enabled) = 0;
    // Apply and Remove, once enabled, stay so for the run.
    virtual void enableApplyAndRemove() = 0;

    virtual QTimer& autosaveTimer() = 0;
    // The auto-save minutes of the working copy of the settings, and the
    // timer interval they give.
    virtual int autosaveMinutes() const = 0;
    virtual int autosaveIntervalMs() const = 0;
    virtual void showEditorSettings() = 0;
    virtual void showNewScenario() = 0;

protected:
    ~ProjectHost() = default;
};
