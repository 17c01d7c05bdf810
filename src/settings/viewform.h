#pragma once

#include <QWidget>

#include "core/settings_store.h"
#include "ui/dialogs.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QShowEvent;

// The View settings dialog: shows the two stored bar flags and saves new ones.
// It sets the check marks of the main window's bar toggles from the store but
// never shows or hides a bar.
class TviewForm : public QWidget {
    Q_OBJECT

public:
    TviewForm(rv2::SettingsStore& store, Dialogs& dialogs, QAction* shortcutBarItem,
              QAction* hintBarItem, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();

private:
    void FormShow();

    rv2::Status loadStored();
    rv2::Status writeFlags();

    rv2::SettingsStore& store_;
    Dialogs& dialogs_;
    QAction* shortcutBarItem_;
    QAction* hintBarItem_;

    QCheckBox* shortCheck_;
    QCheckBox* hintCheck_;
};
