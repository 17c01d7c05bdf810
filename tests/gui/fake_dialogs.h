#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

#include "ui/dialogs.h"

// Dialogs answered by the test: every call is recorded, questions and file
// dialogs take their answers from queues (No and cancel when a queue is empty).
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
    };

    QList<Shown> shown;             // message boxes and questions, in order
    QQueue<bool> answers;           // for askYesNo
    QQueue<QString> fileNames;      // for openFileName and saveFileName
    QList<QString> fileCaptions;    // captions of the file dialogs shown
    QList<QString> fileStarts;      // the file or folder each file dialog opened on
    QList<QString> fileFilters;     // the filter of each file dialog
    QList<QString> fileSelections;  // the filter each open dialog preselected
    QString acceptedFilter;         // the filter under which a file is accepted, if any
    std::function<void()> onShow;   // runs while a box or dialog is open, e.g. to fire a timer

protected:
    void showMessage(const QString& text, const QString& caption, Icon icon) override {
        shown.append({text, caption, icon});
        runOnShow();
    }
    bool showQuestion(const QString& text, const QString& caption, Icon icon) override {
        shown.append({text, caption, icon});
        runOnShow();
        return answers.isEmpty() ? false : answers.dequeue();
    }
    QString showOpenFile(QWidget*, const QString& caption, const QString& start,
                         const QString& filter, QString* selectedFilter) override {
        fileSelections.append(selectedFilter ? *selectedFilter : QString());
        const QString chosen = fileDialog(caption, start, filter);
        if (selectedFilter && !chosen.isEmpty() && !acceptedFilter.isEmpty()) {
            *selectedFilter = acceptedFilter;
        }
        return chosen;
    }
    QString showSaveFile(QWidget*, const QString& caption, const QString& start,
                         const QString& filter) override {
        return fileDialog(caption, start, filter);
    }

private:
    void runOnShow() {
        if (onShow) {
            onShow();
        }
    }
    QString fileDialog(const QString& caption, const QString& start, const QString& filter) {
        fileCaptions.append(caption);
        fileStarts.append(start);
        fileFilters.append(filter);
        runOnShow();
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
};
