#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

#include "dialogs.h"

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
    QString openFileName(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
        fileCaptions.append(caption);
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    QString saveFileName(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
        fileCaptions.append(caption);
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
};
