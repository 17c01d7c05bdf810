/*
 * Completes campaign names as the user types and reports user changes through one signal. Edits
 * and picks arrive in two slots, which record the text in typed_ and then emit nameChanged().
 * Changes made by code run under a signal blocker, so filling or emptying the box starts no
 * command.
 */
#include "campaign/campaign_name_box.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <cstring>

CampaignNameBox::CampaignNameBox(QWidget* parent) : QComboBox(parent) {
    // This comes first: it creates the line edit that is connected below, and the built-in
    // completer that is then taken away.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The box completes by itself: the built-in completer would take the
    // entry's case for the typed part.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &CampaignNameBox::textEditedByUser);
    connect(this, &QComboBox::activated, this, &CampaignNameBox::pickedByUser);
}

void CampaignNameBox::setNames(const QStringList& names) {
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    names_ = names;
    foldedNames_.clear();
    foldedNames_.reserve(names_.size());
    for (const QString& name : names_) {
        foldedNames_.append(name.toCaseFolded());
    }
    addItems(names_);
    // Adding items to an empty combo box selects the first one, which would put its name into the
    // text. Deselecting clears the text, so the saved text goes back last.
    setCurrentIndex(-1);
    setEditText(text);
}

void CampaignNameBox::empty() {
    const QSignalBlocker blocker(this);
    clear();
    names_.clear();
    foldedNames_.clear();
    emptyText();
}

void CampaignNameBox::emptyText() {
    const QSignalBlocker blocker(this);
    setCurrentIndex(-1);
    setEditText(QString());
    typed_.clear();
}

qsizetype CampaignNameBox::firstNameStartingWith(const QString& text) const {
    const QString folded = text.toCaseFolded();
    const auto bytes = static_cast<std::size_t>(folded.size()) * sizeof(QChar);
    for (qsizetype i = 0; i < names_.size(); ++i) {
        // A plain compare of the folded texts is the fast filter; a fold that
        // changes the length (such as "ß" to "ss") is no match character for character.
        const QString& name = foldedNames_[i];
        if (name.size() >= folded.size() &&
            std::memcmp(name.constData(), folded.constData(), bytes) == 0 &&
            names_[i].startsWith(text, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

void CampaignNameBox::textEditedByUser(const QString& text) {
    // Only text that grew at its end is completed. With "GDI 1" listed, typing "g" shows "gDI 1"
    // with 4 characters selected from position 1, and typed_ holds "g". Backspace then removes the
    // selection and leaves "g", which is no longer than typed_, so the completion does not come
    // back.
    const bool typedAtEnd =
        text.size() > typed_.size() && lineEdit()->cursorPosition() == text.size();
    typed_ = text;
    if (typedAtEnd && !text.isEmpty()) {
        if (const qsizetype index = firstNameStartingWith(text); index >= 0) {
            const QSignalBlocker blocker(this);
            // Picking the entry writes its own spelling into the edit, so the text with the user's
            // case is set afterwards. The blocker ends with this block; nameChanged() below would
            // otherwise be swallowed.
            setCurrentIndex(static_cast<int>(index));
            const QString rest = names_[index].mid(text.size());
            lineEdit()->setText(text + rest);
            lineEdit()->setSelection(static_cast<int>(text.size()), static_cast<int>(rest.size()));
        }
    }
    emit nameChanged();
}

void CampaignNameBox::pickedByUser(int) {
    // The whole name counts as typed, so deleting from its end is not completed again.
    typed_ = currentText();
    emit nameChanged();
}
