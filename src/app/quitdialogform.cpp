/*
 * Builds the quit question: Yes runs the callback passed in, while No hides the question and gives
 * the main window back. Whoever shows it disables the main window, and Button2Click undoes that.
 */
#include "app/quitdialogform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "ui/forms.h"

TquitDialogForm::TquitDialogForm(QWidget* mainWindow, std::function<void()> terminate)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow),
      terminate_(std::move(terminate)) {
    setObjectName(QStringLiteral("quitDialogForm"));
    setWindowTitle(QStringLiteral("Ravelin 2 - quit"));
    setFont(formFont());
    setFixedSize(206, 75);
    keepOnlyTheTitle(this);

    auto* question = new QLabel(QStringLiteral("Do you really want to quit Ravelin 2 ?"), this);
    question->setObjectName(QStringLiteral("Label1"));
    question->setGeometry(8, 8, 190, question->sizeHint().height());

    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    yes->setObjectName(QStringLiteral("Button1"));
    yes->setGeometry(24, 40, 75, 25);
    auto* no = new QPushButton(QStringLiteral("No"), this);
    no->setObjectName(QStringLiteral("Button2"));
    no->setGeometry(104, 40, 75, 25);
    connect(yes, &QPushButton::clicked, this, &TquitDialogForm::Button1Click);
    connect(no, &QPushButton::clicked, this, &TquitDialogForm::Button2Click);
    // Escape stays, as No does.
    connectDialogKeys(this, no);

    centreOnScreen(this);
}

void TquitDialogForm::Button1Click() {
    terminate_();
}

void TquitDialogForm::Button2Click() {
    // Enabled and shown before the question hides, since the main window may itself be hidden
    // after its own close.
    mainWindow_->setEnabled(true);
    showForm(mainWindow_);
    hide();
}

void TquitDialogForm::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window up. The hide() in Button2Click sends no close
    // event, so No still works.
    event->ignore();
}
