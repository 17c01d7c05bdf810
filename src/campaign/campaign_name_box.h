#pragma once

#include <QComboBox>
#include <QStringList>

// An editable drop-down list of campaign names. A typed character that makes
// the text the beginning of a listed name (in any case) appends the rest of
// the first such name, selected, and picks that entry.
class CampaignNameBox : public QComboBox {
    Q_OBJECT

public:
    explicit CampaignNameBox(QWidget* parent);

    // Replaces the list; the text stays.
    void setNames(const QStringList& names);
    // Empties the text and the list.
    void empty();
    // Empties the text only.
    void emptyText();

signals:
    // Every change the user makes to the text: a character typed or deleted,
    // or a pick from the list. Changes made by code do not count.
    void nameChanged();

private:
    // The first listed name that begins with the text in any case, or -1.
    qsizetype firstNameStartingWith(const QString& text) const;
    void textEditedByUser(const QString& text);
    void pickedByUser(int index);

    QStringList names_;
    // The names case-folded once, so that a keystroke compares plain text.
    QStringList foldedNames_;
    // The text as the user left it, without an appended completion.
    QString typed_;
};
