#pragma once

#include <QAbstractSpinBox>

// A whole-number field with arrow buttons and no limits of its own. Its value is
// its whole text read as a signed 32-bit decimal number, or 0 when the text is no
// such number; the text itself is kept as typed or pasted.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    // Replaces the text as it is, unchecked (as a paste would).
    void setText(const QString& text);

    // Adds `steps` to the value as read, stopping at the 32-bit limits.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    // Typing takes digits, the signs, the decimal separator and control keys only.
    void keyPressEvent(QKeyEvent* event) override;
};

// The whole text as a signed 32-bit decimal: an optional sign, then digits only.
// Anything else, out-of-range numbers included, reads as 0.
int readWholeNumber(const QString& text);
