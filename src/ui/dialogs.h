#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Every message box and file dialog of the program goes through this
// interface, so that tests can answer them without a screen. It knows while
// one of them is open, as those run an event loop of their own in which timer
// events still come.
class Dialogs : public QObject {
    Q_OBJECT

public:
    enum class Icon { None, Information, Warning, Stop };

    // A modal box with one OK button. An empty caption stands for the
    // application title.
    void message(const QString& text, const QString& caption, Icon icon);
    // A modal Yes/No question; true for Yes. No is the default button and
    // Escape's answer, so that a Yes is always chosen on purpose.
    bool askYesNo(const QString& text, const QString& caption, Icon icon);
    // Modal file dialogs. `filter` is a Qt filter ("Ravelin project (*.rv)");
    // an empty result means the user cancelled. `selectedFilter`, when given,
    // is preselected and receives the filter of an accepted file.
    QString openFileName(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter, QString* selectedFilter = nullptr);
    QString saveFileName(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter);

    // The plain box: the text, no icon, the application title.
    void plain(const QString& text) { message(text, QString(), Icon::None); }
    // The error box: the message with a full stop appended when its last
    // character sorts after ".", the stop icon, the application title.
    void error(const QString& message);

    // Whether a box or file dialog of this object is open.
    bool modalOpen() const { return openModals_ > 0; }

signals:
    // The last open box or file dialog has closed.
    void modalClosed();

protected:
    virtual void showMessage(const QString& text, const QString& caption, Icon icon) = 0;
    virtual bool showQuestion(const QString& text, const QString& caption, Icon icon) = 0;
    virtual QString showOpenFile(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter, QString* selectedFilter) = 0;
    virtual QString showSaveFile(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter) = 0;

private:
    // Counts the open box or dialog while `show` runs.
    template <class Show>
    auto whileOpen(Show&& show);

    int openModals_ = 0;
};

// The real dialogs, on QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs {
    Q_OBJECT

protected:
    void showMessage(const QString& text, const QString& caption, Icon icon) override;
    bool showQuestion(const QString& text, const QString& caption, Icon icon) override;
    QString showOpenFile(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter, QString* selectedFilter) override;
    QString showSaveFile(QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter) override;
};
