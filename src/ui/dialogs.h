#pragma once

#include <QString>

class QWidget;

// Every message box and file dialog of the program goes through this
// interface, so that tests can answer them without a screen.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Stop };

    virtual ~Dialogs() = default;

    // A modal box with one OK button. An empty caption stands for the
    // application title.
    virtual void message(const QString& text, const QString& caption, Icon icon) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption, Icon icon) = 0;
    // Modal file dialogs. `filter` is a Qt filter ("Ravelin project (*.rv)");
    // an empty result means the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter) = 0;

    // The plain box: the text, no icon, the application title.
    void plain(const QString& text) { message(text, QString(), Icon::None); }
    // The error box: the message with a full stop appended when its last
    // character sorts after ".", the stop icon, the application title.
    void error(const QString& message);
};

// The real dialogs, on QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter) override;
};
