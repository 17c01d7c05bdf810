#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/campaigns.h"
#include "core/filesystem.h"
#include "core/result.h"

class CampaignNameBox;
class FileCodec;
class Dialogs;
class MapOpenDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// What a campaign panel needs of the main window.
struct PanelServices {
    rv2::FileSystem& fileSystem;
    Dialogs& dialogs;
    MapOpenDialog& mapOpenDialog;
    std::function<QString()> projectPath;
    // Runs a command as a control's event does: a failed status reaches the error box.
    std::function<void(const std::function<rv2::Status()>&)> runCommand;
};

// The object names and captions in which the two panels differ.
struct PanelNames {
    const char* panel;
    const char* heading;
    QString headingCaption;
    const char* campaignLabel;
    const char* cdLabel;
    const char* mapLabel;
    const char* descriptionLabel;
    const char* nameBox;
    const char* cdList;
    const char* mapEdit;
    const char* browseButton;
    const char* descriptionEdit;
    const char* removeButton;
    const char* saveButton;
};

// What the two campaign panels share: the name box, the CD list, the map
// field with its browse button, the description, and the file work behind
// them. Text is Unicode here and in the file's own encoding on disk.
class CampaignPanel : public QFrame {
    Q_OBJECT

public:
    // The campaign name that every command of the panel works on.
    QString campaignName() const;
    // What Close does to the panel after saving it: empties the name box (text
    // and list) and the fields, and hides the panel. The CD row stays.
    void clearForClose();

    CampaignNameBox* nameBox() const { return nameBox_; }

protected:
    // `openPanel` is the main window's command that opens this panel.
    CampaignPanel(rv2::CampaignKind kind, const PanelNames& names, PanelServices services,
                  std::function<rv2::Status()> openPanel, QWidget* parent);

    // Replaces the name list by the campaigns of the file; the text stays.
    rv2::Status loadNames();
    // Reads the campaign named in the box into the controls.
    rv2::Status readNamedCampaign();
    // Writes the controls into the campaign named in the box and says so.
    rv2::Status saveNamedCampaign();
    // Removes the campaign named in the box, says so, empties the name and reopens.
    rv2::Status removeNamedCampaign();
    // Puts the file-name part of the map dialog's file into the map field.
    rv2::Status browseMap();

    // The panel's own field, the final movie or the add-on flag, from the
    // record as the file holds it, and into the values to write.
    virtual void showOwnField(const rv2::CampaignRecord& record, FileCodec& codec) = 0;
    virtual rv2::Status storeOwnField(FileCodec& codec, rv2::CampaignValues& values) const = 0;
    virtual void emptyOwnField() = 0;

    QLabel* addLabel(const char* name, const QString& caption, int left, int top);
    QLineEdit* addLineEdit(const char* name, const QRect& geometry);
    QPushButton* addButton(const char* name, const QString& caption, const QRect& geometry);
    // A click runs the handler as a command.
    void connectClick(QPushButton* button, std::function<rv2::Status()> handler);
    // Every change the user makes to the name runs the handler as a command.
    void connectNameChange(std::function<rv2::Status()> handler);
    // The focus moves through the controls in this order.
    static void setTabOrder(std::initializer_list<QWidget*> controls);

    CampaignNameBox* nameBox_ = nullptr;
    QListWidget* cdList_ = nullptr;
    QLineEdit* mapEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QLineEdit* descriptionEdit_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    std::function<rv2::Status()> openPanel_;

private:
    std::string filePath() const;

    rv2::CampaignKind kind_;
    PanelServices services_;
};
