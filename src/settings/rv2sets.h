#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "core/settings_store.h"
#include "ui/dialogs.h"

class QCloseEvent;
class QComboBox;
class QLineEdit;
class QShowEvent;
class SpinEdit;

// The Editor settings dialog. Its controls are the working copy of the settings
// that other commands read: the game path and the auto-save minutes.
class Trv2sets : public QWidget {
    Q_OBJECT

public:
    // `mainWindow` is shown by a save made while it is hidden; `terminate` ends
    // the program when Cancel finds no settings key.
    Trv2sets(rv2::SettingsStore& store, Dialogs& dialogs, QWidget* mainWindow,
             std::function<void()> terminate, QWidget* parent = nullptr);

    // The path of SUN.EXE as the user left it, saved or not.
    QString gamePath() const;
    // The auto-save interval in minutes; 0 is off, negative values can occur.
    int autosaveMinutes() const;
    // The auto-save interval for a millisecond timer: minutes above 35,791 count
    // as 35,791 so that the product fits 32 bits; 0 when the minutes are not positive.
    int autosaveIntervalMs() const;
    // Fills the working copy from the store, when the key exists, without any
    // message; a value that cannot be read leaves its control as it is.
    void loadStoredSilently();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void browseBtnClick();
    void savesetBtnClick();
    void cancelSetBtnClick();

private:
    struct WorkingCopy {
        QString path;
        QString language;
        QString minutes;
    };

    void FormShow();

    rv2::Status loadStored();
    rv2::Status writeWorkingCopy();
    rv2::Status writeBarFlags();
    WorkingCopy workingCopy() const;
    void restore(const WorkingCopy& copy);

    rv2::SettingsStore& store_;
    Dialogs& dialogs_;
    QWidget* mainWindow_;
    std::function<void()> terminate_;

    QLineEdit* pathEdit_;
    QComboBox* langCombo_;
    SpinEdit* spinEdit1_;
    WorkingCopy shownCopy_;
    QString lastChosenExe_;
};
