#include "campaign_name_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

CampaignNameBox::CampaignNameBox(QWidget* parent) : QComboBox(parent) {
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
    addItems(names_);
    setCurrentIndex(-1);
    setEditText(text);
}

void CampaignNameBox::empty() {
    const QSignalBlocker blocker(this);
    clear();
    names_.clear();
    emptyText();
}

void CampaignNameBox::emptyText() {
    const QSignalBlocker blocker(this);
    setCurrentIndex(-1);
    setEditText(QString());
    typed_.clear();
}

void CampaignNameBox::textEditedByUser(const QString& text) {
    const bool typedAtEnd =
        text.size() > typed_.size() && lineEdit()->cursorPosition() == text.size();
    typed_ = text;
    if (typedAtEnd && !text.isEmpty()) {
        const auto match = std::find_if(names_.cbegin(), names_.cend(), [&](const QString& name) {
            return name.startsWith(text, Qt::CaseInsensitive);
        });
        if (match != names_.cend()) {
            const QSignalBlocker blocker(this);
            setCurrentIndex(static_cast<int>(match - names_.cbegin()));
            const QString rest = match->mid(text.size());
            lineEdit()->setText(text + rest);
            lineEdit()->setSelection(static_cast<int>(text.size()), static_cast<int>(rest.size()));
        }
    }
    emit nameChanged();
}

void CampaignNameBox::pickedByUser(int) {
    typed_ = currentText();
    emit nameChanged();
}
