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

    QList<Shown> shown;            // message boxes and questions, in order
    QQueue<bool> answers;          // for askYesNo
    QQueue<QString> fileNames;     // for openFileName and saveFileName
    QList<QString> fileCaptions;   // captions of the file dialogs shown
    QList<QString> fileStarts;     // the file or folder each file dialog opened on
    QList<QString> fileFilters;    // the filter of each file dialog
    std::function<void()> onShow;  // runs while a box is "open", e.g. to fire a timer

    void message(const QString& text, const QString& caption, Icon icon) override {
        shown.append({text, caption, icon});
        if (onShow) {
            onShow();
        }
    }
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override {
        shown.append({text, caption, icon});
        if (onShow) {
            onShow();
        }
        return answers.isEmpty() ? false : answers.dequeue();
    }
    QString openFileName(QWidget*, const QString& caption, const QString& start,
                         const QString& filter) override {
        recordFileDialog(caption, start, filter);
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    QString saveFileName(QWidget*, const QString& caption, const QString& start,
                         const QString& filter) override {
        recordFileDialog(caption, start, filter);
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }

private:
    void recordFileDialog(const QString& caption, const QString& start, const QString& filter) {
        fileCaptions.append(caption);
        fileStarts.append(start);
        fileFilters.append(filter);
    }
};
