/*
 * Sets up a parentless top-level dialog: name, title, font and screen position.
 */
#include "newform.h"

#include "forms.h"

TnewForm::TnewForm() : QWidget(nullptr, Qt::Dialog) {
    setObjectName(QStringLiteral("newForm"));
    setWindowTitle(QStringLiteral("New scenario"));
    setFont(formFont());
    centreOnScreen(this);
}
