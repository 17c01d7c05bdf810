#pragma once

#include <QWidget>

// The New scenario dialog.
class TnewForm : public QWidget {
    Q_OBJECT

public:
    TnewForm();
};
