/*
 * Implements a number field whose only state is its text: value() parses the text anew on each
 * call, and stepping parses it, adds and writes the result back. Key presses are filtered by
 * character, but pasted or set text is not, so the parser must cope with any content. A text it
 * cannot read counts as 0, also as the starting point of a step.
 */
#include "settings/spin_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMinimum = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaximum = std::numeric_limits<std::int32_t>::max();

bool isTypeable(QChar character, const QString& decimalSeparator) {
    return (character >= QChar('0') && character <= QChar('9')) || character == QChar('+') ||
           character == QChar('-') || decimalSeparator.contains(character) ||
           character.category() == QChar::Other_Control;
}

}  // namespace

int readWholeNumber(const QString& text) {
    qsizetype position = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QChar('+') || text.front() == QChar('-'))) {
        negative = text.front() == QChar('-');
        position = 1;
    }
    if (position == text.size()) {
        return 0;
    }
    std::int64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const QChar digit = text.at(position);
        if (digit < QChar('0') || digit > QChar('9')) {
            return 0;
        }
        magnitude = magnitude * 10 + (digit.unicode() - '0');
        // The bound is one above the maximum, 2,147,483,648, because "-2147483648" needs that
        // magnitude; the same digits without the sign become 0 at the return. Checking after each
        // digit also keeps long input from overflowing 64 bits.
        if (magnitude > kMaximum + 1) {
            return 0;
        }
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    return number > kMaximum ? 0 : static_cast<int>(number);
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setValue(0);
}

int SpinEdit::value() const {
    return readWholeNumber(text());
}

void SpinEdit::setValue(int value) {
    setText(QString::number(value));
}

void SpinEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps) {
    // The sum is made in 64 bits and then clamped, so 2,147,483,645 plus 10 steps stops at
    // 2,147,483,647 instead of overflowing.
    setValue(static_cast<int>(std::clamp(std::int64_t{value()} + steps, kMinimum, kMaximum)));
    selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    const int current = value();
    StepEnabled enabled = StepNone;
    if (current < kMaximum) {
        enabled |= StepUpEnabled;
    }
    if (current > kMinimum) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl (without Alt, which would be AltGr) makes a shortcut such as paste or undo.
    const bool shortcut = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier) &&
                          !modifiers.testFlag(Qt::AltModifier);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString decimalSeparator = locale().decimalPoint();
    const QString typed = event->text();
    // Enter is tested on its own because its text is a control character and would pass. Keys
    // without text, such as the arrows, pass because all_of is true for an empty range.
    const bool refused =
        enter || (!shortcut && !std::all_of(typed.begin(), typed.end(), [&](QChar character) {
            return isTypeable(character, decimalSeparator);
        }));
    if (refused) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}
